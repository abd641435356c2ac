#pragma once
// Converts pixels from one colour encoding to another, as a host's colour
// management does between what a file holds and what an effect takes. Built
// once (the transforms are assembled and optimised then), applied to every
// frame; apply is safe from several threads at once.
#include <cstddef>
#include <memory>
#include <string>

#include "ofxhost/ColourEncoding.h"
#include "ofxhost/RgbaImage.h"

namespace ofxhost {

class ColourConversion {
 public:
  ColourConversion(Encoding from, Encoding to);
  // The same, built once for the process and shared: for code that converts
  // frame after frame without holding on to a conversion.
  static const ColourConversion& between(Encoding from, Encoding to);

  Encoding from() const { return from_; }
  Encoding to() const { return to_; }
  bool identity() const { return from_ == to_; }
  // "ACEScct (AP1) to scene-linear Rec.709".
  std::string text() const;

  // Red, green and blue of each pixel; alpha is left as it is.
  void apply(RgbaImage& image) const;
  void apply(float* rgba, std::size_t pixels) const;

 private:
  struct Processor;
  Encoding from_, to_;
  std::shared_ptr<const Processor> processor_;
};

}  // namespace ofxhost
