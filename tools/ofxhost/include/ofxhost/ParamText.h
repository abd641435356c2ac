#pragma once
// Parameter values written as text, as on the ofxhost command line.
#include <string>

#include "ofxhost/Param.h"
#include "ofxhost/ParamValue.h"

namespace ofxhost {

// Reads `text` as a value of `param`'s type:
//   double, integer (and their 2D/3D, RGB, RGBA forms): numbers separated by
//     commas, one a dimension;
//   boolean: true/false, 1/0, on/off, yes/no (any case);
//   choice: an option's label, or its index;
//   string choice: an option's enum, or its label;
//   string and custom: the text as it is.
// Throws Error naming the parameter for text that does not fit, and for types
// that hold no value (a push button is pressed, not set).
ParamValue parseParamValue(const Param& param, const std::string& text);

// A number typed for a numeric parameter, brought into the parameter's range
// (kOfxParamPropMin to kOfxParamPropMax, per dimension) as hosts do with what
// a user types. `note` gets one line saying what was changed, or stays empty.
ParamValue clampToRange(const Param& param, const ParamValue& value, std::string* note);

}  // namespace ofxhost
