# zvk_cuda_sources_as_cxx(<target> <file.cu>...)
#
# Adds .cu kernel sources to <target>, compiled as C++17 against the CUDA
# stand-in instead of nvcc, and links the stand-in. This is how kernels are
# built and tested on machines without a GPU.
function(zvk_cuda_sources_as_cxx target)
  if(ARGC LESS 2)
    message(FATAL_ERROR "zvk_cuda_sources_as_cxx(${target}): no sources given")
  endif()
  set(sources ${ARGN})
  # The source-file property must be set in the directory that owns the target.
  # An explicit LANGUAGE makes CMake pass -x c++, so g++ does not go by the suffix.
  get_target_property(target_dir ${target} SOURCE_DIR)
  set_source_files_properties(${sources}
    DIRECTORY ${target_dir}
    PROPERTIES LANGUAGE CXX)
  target_sources(${target} PRIVATE ${sources})
  target_link_libraries(${target} PRIVATE Sorvelane::cudaStandIn)
endfunction()

# Device architectures of the nvcc bundle (CMake's CUDA_ARCHITECTURES syntax).
# Test and development builds compile one architecture (75, the oldest the
# CUDA 13 toolkit targets) so they stay fast; a Release build compiles every
# major architecture the toolkit emits ("all-major": SASS for each, plus PTX of
# the newest for later GPUs). Override with -DSORVELANE_CUDA_ARCHITECTURES=...
set(SORVELANE_RELEASE_CUDA_ARCHITECTURES all-major CACHE INTERNAL
  "CUDA architectures of the Release bundle; the kernel resource check compiles for these too")
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_zvk_default_cuda_architectures ${SORVELANE_RELEASE_CUDA_ARCHITECTURES})
else()
  set(_zvk_default_cuda_architectures 75)
endif()
set(SORVELANE_CUDA_ARCHITECTURES "${_zvk_default_cuda_architectures}" CACHE STRING
  "CUDA architectures of the nvcc bundle (75 for test builds, all-major for Release)")

# zvk_cuda_sources_nvcc(<target> <file>...)
#
# Adds kernel sources (.cu, and .cpp files that need the CUDA runtime) to
# <target>, compiled by nvcc against the real toolkit and linked with the
# static CUDA runtime, so the binary needs no libcudart at run time. Only
# portable/ comes on the include path: the stand-in's include/ would shadow the
# toolkit's cuda_runtime.h. Needs CUDA enabled (the top-level project does that
# when nvcc is present).
function(zvk_cuda_sources_nvcc target)
  if(ARGC LESS 2)
    message(FATAL_ERROR "zvk_cuda_sources_nvcc(${target}): no sources given")
  endif()
  if(NOT CMAKE_CUDA_COMPILER)
    message(FATAL_ERROR "zvk_cuda_sources_nvcc(${target}): CUDA is not enabled (no nvcc)")
  endif()
  # A source file's LANGUAGE is a property of the file in its directory, not of
  # the target: the stand-in bundle of the same directory compiles the same
  # files as C++. So nvcc compiles a one-line wrapper per file that includes
  # it (relative includes still resolve from the original's folder).
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(wrappers "")
  set(index 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${target_dir})
    get_filename_component(name ${source} NAME)
    set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${target}.nvcc/${index}_${name}.cu)
    file(CONFIGURE OUTPUT ${wrapper} CONTENT "#include \"${absolute}\"\n" @ONLY)
    list(APPEND wrappers ${wrapper})
    math(EXPR index "${index} + 1")
  endforeach()
  set_source_files_properties(${wrappers}
    DIRECTORY ${target_dir}
    PROPERTIES LANGUAGE CUDA)
  target_sources(${target} PRIVATE ${wrappers})
  set_target_properties(${target} PROPERTIES
    CUDA_RUNTIME_LIBRARY Static
    CUDA_SEPARABLE_COMPILATION OFF
    CUDA_ARCHITECTURES "${SORVELANE_CUDA_ARCHITECTURES}"
    CUDA_STANDARD 17
    CUDA_STANDARD_REQUIRED ON)
  # Single-precision fast forms (approximate division, reciprocal, exp2, sine)
  # and denormals flushed to zero: the kernels are written for these forms.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:--use_fast_math>)
  target_link_libraries(${target} PRIVATE Sorvelane::zvkCudaPortable CUDA::cudart_static)
endfunction()
