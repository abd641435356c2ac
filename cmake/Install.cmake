# sorvelane_install(HOST_TARGET <ofxhost>
#     RUNTIME_TARGET <the CUDA stand-in shared library>
#     STANDIN_TARGET <the stand-in bundle's binary target>
#     STANDIN_BUNDLE_DIR <its .ofx.bundle folder>
#     [NVCC_BUNDLE_DIR <the nvcc-built .ofx.bundle folder>]
#     [GPU_HOST_TARGET <ofxhost-cuda, the host on the real CUDA runtime>])
#
# What `cmake --install` puts where. OpenFX hosts load every bundle in the
# folders they scan, and a host with a GPU hands a plug-in CUDA device
# pointers, which the stand-in bundle would read as host memory. So only the
# nvcc bundle goes into OFX_PLUGIN_INSTALL_DIR; the stand-in bundle goes only
# into SORVELANE_STANDIN_INSTALL_DIR, a folder the user names, for hosts that
# have no GPU. The host program goes to <prefix>/bin, the stand-in runtime it
# runs on to <prefix>/lib; the GPU host, where nvcc built one, beside it (its
# CUDA runtime is linked in).
include(GNUInstallDirs)

set(SORVELANE_STANDIN_INSTALL_DIR "" CACHE PATH
  "Folder that receives the CPU stand-in bundle, for OpenFX hosts without a GPU (empty: not installed)")

function(sorvelane_install)
  cmake_parse_arguments(ARG "" "HOST_TARGET;RUNTIME_TARGET;STANDIN_TARGET;STANDIN_BUNDLE_DIR;NVCC_BUNDLE_DIR;GPU_HOST_TARGET" "" ${ARGN})

  if(ARG_NVCC_BUNDLE_DIR)
    install(DIRECTORY ${ARG_NVCC_BUNDLE_DIR} DESTINATION ${OFX_PLUGIN_INSTALL_DIR} USE_SOURCE_PERMISSIONS)
  else()
    install(CODE "message(NOTICE \"Sorvelane: no plug-in bundle installed into ${OFX_PLUGIN_INSTALL_DIR}: \
nvcc was not found when this build was configured, so only the CPU stand-in bundle was built, and an OpenFX \
host with a GPU would hand it device pointers that it reads as host memory. Install the CUDA toolkit and \
configure again for the GPU bundle, or configure with -DSORVELANE_STANDIN_INSTALL_DIR=<folder> to install \
the stand-in bundle there, for hosts without a GPU.\")")
  endif()

  if(SORVELANE_STANDIN_INSTALL_DIR)
    set(binary_dir ${SORVELANE_STANDIN_INSTALL_DIR}/Sorvelane.ofx.bundle/Contents/Linux-x86-64)
    install(CODE "message(WARNING \"Sorvelane: installing the CPU stand-in bundle into \
${SORVELANE_STANDIN_INSTALL_DIR}: it is for OpenFX hosts without a GPU. Its kernels run on the CPU, and a \
host with a GPU would hand it device pointers that it reads as host memory.\")")
    install(DIRECTORY ${ARG_STANDIN_BUNDLE_DIR} DESTINATION ${SORVELANE_STANDIN_INSTALL_DIR} USE_SOURCE_PERMISSIONS
      PATTERN "*.ofx" EXCLUDE)
    # The stand-in runtime travels inside the bundle, found through $ORIGIN,
    # so the bundle loads wherever it is put.
    set_target_properties(${ARG_STANDIN_TARGET} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${ARG_STANDIN_TARGET} LIBRARY DESTINATION ${binary_dir})
    install(FILES $<TARGET_FILE:${ARG_RUNTIME_TARGET}> DESTINATION ${binary_dir})
  endif()

  set_target_properties(${ARG_HOST_TARGET} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ${ARG_HOST_TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES $<TARGET_FILE:${ARG_RUNTIME_TARGET}> DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(ARG_GPU_HOST_TARGET)
    install(TARGETS ${ARG_GPU_HOST_TARGET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
