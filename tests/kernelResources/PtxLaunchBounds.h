#pragma once
// The launch bounds each kernel declares (__launch_bounds__), as the PTX the
// compiler emits states them (.maxntid). They belong to the source, not to
// an architecture, so one architecture's PTX holds them all.
#include <istream>
#include <map>
#include <string>

// Keyed by mangled kernel name: the most threads a block of it may have.
using LaunchBounds = std::map<std::string, unsigned long long>;

// Adds the bounded entry functions of one PTX file to bounds.
void readPtxLaunchBounds(std::istream& ptx, LaunchBounds& bounds);
