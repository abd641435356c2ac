#pragma once
// Which GPU API a render uses: CUDA only when the host offers it and the
// plug-in declares it, with the host's stream only when the plug-in also
// declares streams; the CPU otherwise. A plug-in that needs what this host
// does not offer (OpenGL, or CUDA while it is off), or one without a CPU path
// (OpenFX 1.5.1's CPU render property "false") when no GPU API it declares
// is on, is refused, by name.
#include <string>

#include "ofxhost/PropertySet.h"
#include "ofxhost/Render.h"

namespace ofxhost {

struct RenderPath {
  bool cuda = false;
  bool stream = false;
  // Passed through as the render arguments ask, so a test can see a plug-in
  // refuse them; this host renders neither.
  bool openCL = false;
  bool metal = false;
  std::string refusal;  // empty: the render can go on
};

// cudaMismatch: why the plug-in's binary cannot take this host's CUDA
// streams and memory (see CudaRuntimeMatch.h); a plug-in declaring CUDA is
// then refused with it rather than rendered on another path.
RenderPath choosePath(const PropertySet& pluginDescriptor, const GpuApis& offered,
                      const std::string& cudaMismatch = {});

}  // namespace ofxhost
