#pragma once
// Whether a plug-in binary's CUDA work can take this host's streams and
// device memory. They mean something only to the runtime that made them:
// ofxhost's are the CPU stand-in's, ofxhost-cuda's the GPU's. A binary built
// for the stand-in links the stand-in's shared library; one built by nvcc
// holds GPU code (an .nv_fatbin section) and its own, static, CUDA runtime,
// which shares the GPU's memory and streams with the host's through the
// driver.
#include <string>

namespace ofxhost {

// Empty when the binary (loaded as `library`, read from `binaryPath`) can
// render CUDA with this host; otherwise why not, naming the host that can.
std::string cudaRuntimeMismatch(void* library, const std::string& binaryPath);

// True when the ELF file at `path` holds device code nvcc compiled.
bool holdsGpuCode(const std::string& path);

}  // namespace ofxhost
