#pragma once
// Where a frame sits (the input's picture, or a generator's project) and how
// the output is shaped to it: its size at a render scale, its windows, the
// transparent black outside the region of definition, and colour multiplied
// by alpha as the host's frames hold it.
#include "ofxCore.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

class Instance;

struct Picture {
  int width = 0, height = 0;
  int x = 0, y = 0;
  PixelWindow display;
  double pixelAspect = 1.0;
};

Picture pictureOf(const RgbaImage& image);
// The project in pixels: its canonical size and offset over its pixel aspect.
Picture projectPicture(const Instance& fx);

// Pixels along one axis at a render scale: at least one, rounded up.
int scaled(int size, double scale);

// The output sits where the frame's picture does: same windows at full
// scale (so a file written from it keeps them), with the pixel aspect the
// clip preferences gave the output.
RgbaImage placedLike(const Picture& picture, double pixelAspect, RgbaImage output);

// Nothing is defined outside the region of definition: transparent black.
RgbaImage outsideCleared(RgbaImage image, const OfxRectI& rod);

// The host's frames hold colour multiplied by alpha, as OpenFX images do by
// default; a plug-in's straight output is brought to that.
void premultiply(RgbaImage& image);

}  // namespace ofxhost
