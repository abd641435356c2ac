#pragma once
// Parameter values kept inside their parameters' ranges. A host is meant to
// hold every value inside its range, but hosts, saved projects and scripts
// do not all do so; what the render reads goes through these, so that no
// single setting can make every frame fail.
#include "ofxsParams.h"

namespace ZVK {

// value limited to [minimum, maximum]; a NaN becomes fallback.
double clampToRange(double value, double minimum, double maximum, double fallback);
int clampToRange(int value, int minimum, int maximum);

// The parameter's value at time, inside its range (a NaN reads as the
// parameter's default).
double valueInRange(const OFX::DoubleParam& param, double time);
int valueInRange(const OFX::IntParam& param, double time);
// An option index that the parameter has.
int valueInRange(const OFX::ChoiceParam& param, double time);

} // namespace ZVK
