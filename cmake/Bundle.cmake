# sorvelane_add_bundle(<target>
#     BUNDLE_DIR <folder of the .ofx.bundle>
#     BACKEND standin|nvcc
#     SOURCES <host C++ sources...>
#     CUDA_SOURCES <.cu sources...>
#     LIBRARIES <static libraries...>
#     [PRESETS_DIR <folder of the built-in .xml presets>])
#
# Builds one OpenFX bundle binary, <BUNDLE_DIR>/Contents/Linux-x86-64/<name>.ofx,
# exporting only the two OpenFX entry points. The same kernel sources build
# for either CUDA backend: the CPU stand-in (tests, machines without a GPU)
# or nvcc with the real runtime (the shipping bundle). The built-in presets
# are copied into <BUNDLE_DIR>/Contents/Resources/presets/, where the plug-in
# lists them, so they travel (and install) with the bundle.
function(sorvelane_add_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE_DIR;BACKEND;EXPORTS;PRESETS_DIR" "SOURCES;CUDA_SOURCES;LIBRARIES" ${ARGN})
  get_filename_component(bundle_name ${ARG_BUNDLE_DIR} NAME)
  string(REGEX REPLACE "\\.ofx\\.bundle$" "" binary_name ${bundle_name})

  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} Sorvelane::ofxSupportEntry Sorvelane::zvkCudaPortable)
  if(NOT ARG_CUDA_SOURCES)
    # nothing to compile for a GPU
  elseif(ARG_BACKEND STREQUAL "nvcc")
    zvk_cuda_sources_nvcc(${target} ${ARG_CUDA_SOURCES})
  else()
    zvk_cuda_sources_as_cxx(${target} ${ARG_CUDA_SOURCES})
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${binary_name}
    PREFIX ""
    SUFFIX ".ofx"
    CXX_VISIBILITY_PRESET hidden
    CUDA_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_BUNDLE_DIR}/Contents/Linux-x86-64)
  target_link_options(${target} PRIVATE -Wl,--version-script=${ARG_EXPORTS} -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORTS})
  sorvelane_warnings(${target})
  if(ARG_PRESETS_DIR)
    sorvelane_bundle_presets(${target} ${ARG_BUNDLE_DIR} ${ARG_PRESETS_DIR})
  endif()
endfunction()

# The folder's .xml files, and only they, in the bundle's presets folder: it
# is emptied first, so a preset removed from the sources leaves the bundle.
function(sorvelane_bundle_presets target bundle_dir presets_dir)
  file(GLOB presets CONFIGURE_DEPENDS ${presets_dir}/*.xml)
  if(NOT presets)
    message(FATAL_ERROR "no built-in presets in ${presets_dir}")
  endif()
  set(destination ${bundle_dir}/Contents/Resources/presets)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_presets.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${destination}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}
    COMMAND ${CMAKE_COMMAND} -E copy ${presets} ${destination}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${presets}
    COMMENT "Copying the built-in presets into ${bundle_dir}"
    VERBATIM)
  add_custom_target(${target}_presets DEPENDS ${stamp})
  add_dependencies(${target} ${target}_presets)
endfunction()
