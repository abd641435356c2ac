#pragma once
// Frames as the host holds and renders them: RGBA float pixels in whichever
// colour encoding their holder chose, and the built-in test image. Files are
// read and written, and converted between encodings, in ImageFiles.h.
//
// Rows run bottom to top, as OpenFX images do (y grows upwards), so a frame
// goes to and from a plug-in without flipping; the file layer flips, since
// files store the top row first.
#include <string>
#include <vector>

#include "ofxhost/PixelStore.h"

namespace ofxhost {

// A rectangle of pixels, y up: x1 and y1 inside, x2 and y2 just outside.
struct PixelWindow {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int width() const { return x2 - x1; }
  int height() const { return y2 - y1; }
  bool empty() const { return x2 <= x1 || y2 <= y1; }
  bool operator==(const PixelWindow& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
  bool operator!=(const PixelWindow& o) const { return !(*this == o); }
};

struct RgbaImage {
  // The heap's memory, or a store's (PixelStore.h).
  using Pixels = std::vector<float, PixelAllocator<float>>;

  int width = 0;
  int height = 0;
  Pixels pixels;  // 4 floats a pixel, row y = 0 is the bottom row
  // Where pixel (0, 0) sits in the frame: a file's data window may start
  // anywhere, and may be smaller or larger than the picture shown.
  int x = 0;
  int y = 0;
  // The picture's frame (a file's display window); empty: the pixels' own extent.
  PixelWindow display;
  double pixelAspect = 1.0;
  // Whether the alpha channel carries the picture's alpha; false for an RGB
  // picture, whose alpha is a filled-in 1 that files need not keep.
  bool hasAlpha = true;

  RgbaImage() = default;
  // Its pixels from the thread's current PixelStore, if any.
  RgbaImage(int w, int h, float r = 0, float g = 0, float b = 0, float a = 1);
  // Its pixels unset, for a maker that writes every one (a copy from the
  // device); from the thread's current PixelStore, if any.
  static RgbaImage unset(int w, int h);

  bool empty() const { return width <= 0 || height <= 0; }
  float* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const float* at(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
  std::size_t bytes() const { return pixels.size() * sizeof(float); }
  PixelWindow dataWindow() const { return {x, y, x + width, y + height}; }
  PixelWindow displayWindow() const { return display.empty() ? dataWindow() : display; }
};

// Area-averaged resize (each output pixel is the mean of the input pixels it
// covers), for rendering at a render scale below 1; upsizing repeats pixels.
RgbaImage resize(const RgbaImage& image, int width, int height);

// The sRGB curve (linear below 0.0031308, 1.055 v^(1/2.4) - 0.055 above),
// clamped to [0, 1], and its inverse.
float linearToDisplay(float linear);
float displayToLinear(float display);

struct TestImageOptions {
  int width = 1920;
  int height = 1080;
  // Black letterbox bars above and below, framing a 2.39:1 picture.
  bool letterbox = false;
  // The scene encoded as an ARRI LogC3 (EI 800) camera original, as a camera
  // delivers it, for looks that decode a camera log. Scene-linear otherwise.
  bool logC3 = false;
};

// ARRI LogC3 (EI 800) encoding of a scene-linear value.
float encodeLogC3(float linear);

// A synthetic frame for looking at what an effect does, the same on every
// run and machine: grey ramps (linear and in stops), saturated primaries and
// secondaries, skin tones, a very bright highlight on a dark surround (for
// halation and bloom), fine lines and a zone plate (for sharpness and
// aliasing) and a row of deep shadow patches. Layout is relative to the
// size, so small versions keep every region.
RgbaImage makeTestImage(const TestImageOptions& options = {});

}  // namespace ofxhost
