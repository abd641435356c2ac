#pragma once
// The output is filled with all-ones bytes before the plug-in renders, so
// that pixels it leaves unwritten stand out: in float and half they are NaN.
#include <cstddef>
#include <optional>

#include "PixelFormat.h"
#include "ofxCore.h"

namespace ofxhost {

constexpr unsigned char kPoisonByte = 0xff;

// How many pixels of `window` still hold the poison in one component or
// more, in an image `width` pixels wide packed tightly in `format`. Nothing
// for integer depths, where all ones is a value a plug-in writes (white).
std::optional<std::size_t> unwrittenPixels(const unsigned char* data, int width, const OfxRectI& window,
                                           const PixelFormat& format);

}  // namespace ofxhost
