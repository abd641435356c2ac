#pragma once
// Which colour encoding an effect takes its frames in. A host's colour
// management hands an effect frames in the encoding it is set up for; this
// host reads that from the effect's own colour-management parameters where it
// knows them (the Sorvelane effect: ACEScct unless its colour management
// decodes a camera encoding), and otherwise uses scene-linear Rec.709, the
// usual working space of compositing hosts.
#include <string>

#include "ofxhost/ColourEncoding.h"
#include "ofxhost/Instance.h"

namespace ofxhost::cli {

struct EffectEncoding {
  Encoding encoding;
  std::string why;  // "its colour management is off"
};

EffectEncoding effectEncoding(const Instance& fx, double time);

}  // namespace ofxhost::cli
