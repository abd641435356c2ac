# ofxhost-cuda: the same host on the real CUDA runtime, built where nvcc is
# installed. The library and the command are compiled a second time from the
# same sources, against the toolkit's cuda_runtime.h instead of the stand-in's,
# with OFXHOST_REAL_CUDA defined: the one switch that compiles in the device
# check before a render and the refusal of stand-in bundles. The host makes
# only the runtime calls ofxhost makes (streams, cudaMalloc, async copies and
# memsets, synchronisation); nothing of the stand-in's own (its device memory
# capacity, launch records, injected failures, CUDA_STANDIN_* variables) is
# linked in.
#
# The runtime is linked statically, as in the nvcc bundle: nothing to install
# beside the command, and the driver (libcuda.so.1) is still looked for when
# the program runs, so a machine without one gets the host's refusal line,
# not a loader error.
if(NOT CMAKE_CUDA_COMPILER)
  return()
endif()

# The device check, shared with gpu-check's device report.
add_library(ofxhostCudaDevice STATIC src/cuda/CudaDevice.cpp)
target_include_directories(ofxhostCudaDevice PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/cuda)
target_link_libraries(ofxhostCudaDevice PUBLIC CUDA::cudart_static)
sorvelane_warnings(ofxhostCudaDevice)

get_target_property(_ofxhost_library_sources ofxhostlib SOURCES)
add_library(ofxhostlib_cuda STATIC ${_ofxhost_library_sources})
target_include_directories(ofxhostlib_cuda
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
  PRIVATE ${OFXHOST_PRIVATE_INCLUDE_DIRS})
target_compile_definitions(ofxhostlib_cuda PUBLIC OFXHOST_REAL_CUDA=1)
target_link_libraries(ofxhostlib_cuda
  PUBLIC Sorvelane::ofxApi CUDA::cudart_static
  PRIVATE ${OFXHOST_PRIVATE_LIBS})
target_compile_features(ofxhostlib_cuda PUBLIC cxx_std_17)
sorvelane_warnings(ofxhostlib_cuda)

get_target_property(_ofxhost_command_sources ofxhost SOURCES)
add_executable(ofxhost-cuda ${_ofxhost_command_sources})
target_include_directories(ofxhost-cuda PRIVATE ${OFXHOST_PRIVATE_INCLUDE_DIRS})
target_link_libraries(ofxhost-cuda PRIVATE ofxhostlib_cuda ofxhostCudaDevice)
sorvelane_warnings(ofxhost-cuda)
