#pragma once
// An image a GPU test plug-in fetches for its render, with what it needs to
// hand a kernel, released whatever path the render takes.
#include <cstddef>
#include <string>

#include "TestPlugin.h"
#include "TestRenderKernel.h"

namespace testplugin {

struct FetchedImage {
  OfxPropertySetHandle props = nullptr;
  void* data = nullptr;
  int rowBytes = 0;
  PixelRect bounds{0, 0, 0, 0};
  std::string depth, components;

  FetchedImage(const void* handle, const char* clipName, double time) {
    OfxImageClipHandle clip = nullptr;
    suites.effect->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), clipName, &clip,
                                 nullptr);
    if (clip == nullptr || suites.effect->clipGetImage(clip, time, nullptr, &props) != kOfxStatOK) {
      props = nullptr;
      return;
    }
    const OfxPropertySuiteV1* P = suites.prop;
    char *d = nullptr, *c = nullptr;
    P->propGetPointer(props, kOfxImagePropData, 0, &data);
    P->propGetInt(props, kOfxImagePropRowBytes, 0, &rowBytes);
    int b[4] = {0, 0, 0, 0};
    P->propGetIntN(props, kOfxImagePropBounds, 4, b);
    bounds = PixelRect{b[0], b[1], b[2], b[3]};
    P->propGetString(props, kOfxImageEffectPropPixelDepth, 0, &d);
    P->propGetString(props, kOfxImageEffectPropComponents, 0, &c);
    depth = d ? d : "";
    components = c ? c : "";
  }
  ~FetchedImage() {
    if (props != nullptr) suites.effect->clipReleaseImage(props);
  }
  FetchedImage(const FetchedImage&) = delete;
  FetchedImage& operator=(const FetchedImage&) = delete;
  // The memory the rows take: from the lowest row in memory (the top one
  // where the row bytes are negative), every row's row bytes.
  const void* lowest() const {
    const std::ptrdiff_t below = rowBytes < 0 ? static_cast<std::ptrdiff_t>(rowBytes) * (bounds.y2 - bounds.y1 - 1) : 0;
    return static_cast<const char*>(data) + below;
  }
  std::size_t bytes() const {
    return static_cast<std::size_t>(rowBytes < 0 ? -rowBytes : rowBytes) * static_cast<std::size_t>(bounds.y2 - bounds.y1);
  }
};

}  // namespace testplugin
