# cmake -DBUILD_DIR=<build tree> -DSCRATCH=<folder> -DPREFIX=<install prefix>
#       -DOFX_DIR=<plug-in folder> -DNVCC_BINARY=<the nvcc bundle's binary, empty without one>
#       -DPRESETS_DIR=<the built-in presets in the sources>
#       -P CheckThisBuild.cmake
# Installs this build tree into SCRATCH (as DESTDIR) and checks the result:
# the nvcc bundle when there is one, with every built-in preset, never the
# stand-in, and ofxhost in bin/ running from there, with ofxhost-cuda beside
# it when nvcc built the bundle.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(rc)
  message(FATAL_ERROR "install failed:\n${said}")
endif()
set(installed ${SCRATCH}${OFX_DIR}/Sorvelane.ofx.bundle/Contents/Linux-x86-64/Sorvelane.ofx)
if(NVCC_BINARY)
  file(SHA256 ${NVCC_BINARY} want)
  file(SHA256 ${installed} got)
  if(NOT want STREQUAL got)
    message(SEND_ERROR "${installed} is not the nvcc bundle's binary ${NVCC_BINARY}")
  endif()
  set(installed_presets ${SCRATCH}${OFX_DIR}/Sorvelane.ofx.bundle/Contents/Resources/presets)
  file(GLOB shipped RELATIVE ${PRESETS_DIR} ${PRESETS_DIR}/*.xml)
  file(GLOB found RELATIVE ${installed_presets} ${installed_presets}/*)
  if(NOT shipped OR NOT found STREQUAL shipped)
    message(SEND_ERROR "the installed bundle's presets are [${found}], not the built-in [${shipped}]")
  endif()
  foreach(preset IN LISTS shipped)
    file(SHA256 ${PRESETS_DIR}/${preset} want)
    file(SHA256 ${installed_presets}/${preset} got)
    if(NOT want STREQUAL got)
      message(SEND_ERROR "${installed_presets}/${preset} differs from ${PRESETS_DIR}/${preset}")
    endif()
  endforeach()
elseif(EXISTS ${SCRATCH}${OFX_DIR})
  message(SEND_ERROR "without nvcc something was installed into ${OFX_DIR}:\n${said}")
endif()
set(host ${SCRATCH}${PREFIX}/bin/ofxhost)
execute_process(COMMAND ${host} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the installed ofxhost does not run (${rc}):\n${out}")
endif()
if(NVCC_BINARY)
  execute_process(COMMAND ${host}-cuda --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "the installed ofxhost-cuda does not run (${rc}):\n${out}")
  endif()
endif()
