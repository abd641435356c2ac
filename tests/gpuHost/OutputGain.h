#pragma once
// How far an error in the plug-in's working values, ACEScct code values,
// moves each channel of what it writes. Without colour management, or with
// its ACEScct choice, it writes the working values themselves: a gain of 1.
// With a camera chosen it writes the camera's encoding, through the output
// transform: ACEScct decoded, AP1 into the camera's gamut (a matrix, which
// mixes the channels), the camera's curve. A dim channel beside bright ones
// then moves by many times the working error of the bright ones, so its
// allowance is taken through that transform, pixel by pixel.
#include <string>

namespace gpucheck {

// The colour-management choice whose encoding a frame holds: 0 ACEScct, 1 to
// 7 the cameras, by the names ofxhost gives them (acescct, rec709-camera,
// logc3, logc4, log3g10, slog3, vlog, bmdfilm5). False and `why` for another.
bool parseOutputEncoding(const std::string& name, int& choice, std::string& why);

// For an output pixel (r, g, b) in choice's encoding: gain[k] = sum over the
// working channels j of |d output_k / d working_j| at that pixel.
void outputGains(int choice, const float rgb[3], double gain[3]);

}  // namespace gpucheck
