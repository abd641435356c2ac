// gpu_frame_compare --case NAME --modules LIST [--encoding ENC] REFERENCE.exr CANDIDATE.exr
//
// Compares a frame the GPU rendered (CANDIDATE) with the stand-in's
// (REFERENCE), sample by sample, within the allowance FrameTolerance.h
// derives for the modules on (LIST: halation,diffusion,equalizer,grain or
// none). Both hold what the plug-in wrote, in ENC (acescct, the default, or
// the camera encoding its colour management chose: OutputGain.h). Prints
// one line naming the case; exit 0 within the allowance, 1 beyond it, 2 when
// a frame cannot be read or the two differ in size.
#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "FrameTolerance.h"
#include "OutputGain.h"

namespace {

struct Frame {
  int width = 0, height = 0, channels = 0;
  std::vector<float> samples;
};

bool readFrame(const std::string& path, Frame& f, std::string& why) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) {
    why = "cannot read " + path + ": " + OIIO::geterror();
    return false;
  }
  const OIIO::ImageSpec& spec = in->spec();
  f.width = spec.width;
  f.height = spec.height;
  f.channels = spec.nchannels;
  f.samples.resize(static_cast<std::size_t>(f.width) * f.height * f.channels);
  if (!in->read_image(0, 0, 0, f.channels, OIIO::TypeDesc::FLOAT, f.samples.data())) {
    why = "cannot read the pixels of " + path + ": " + in->geterror();
    return false;
  }
  return true;
}

std::string number(double v, const char* format = "%.3g") {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name, modulesText, encodingText = "acescct";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) name = argv[++i];
    else if (std::strcmp(argv[i], "--modules") == 0 && i + 1 < argc) modulesText = argv[++i];
    else if (std::strcmp(argv[i], "--encoding") == 0 && i + 1 < argc) encodingText = argv[++i];
    else files.emplace_back(argv[i]);
  }
  gpucheck::ModulesOn modules;
  int encoding = 0;
  std::string why;
  if (name.empty() || files.size() != 2 || !gpucheck::parseModules(modulesText, modules, why) ||
      !gpucheck::parseOutputEncoding(encodingText, encoding, why)) {
    std::cerr << "usage: gpu_frame_compare --case NAME --modules LIST [--encoding ENC] REFERENCE.exr CANDIDATE.exr"
              << (why.empty() ? "" : "\n" + why) << "\n";
    return 2;
  }
  Frame reference, candidate;
  if (!readFrame(files[0], reference, why) || !readFrame(files[1], candidate, why)) {
    std::cout << name << ": FAILED, " << why << std::endl;
    return 2;
  }
  if (reference.width != candidate.width || reference.height != candidate.height ||
      reference.channels != candidate.channels) {
    std::cout << name << ": FAILED, the frames differ in size: " << reference.width << "x" << reference.height << "x"
              << reference.channels << " against " << candidate.width << "x" << candidate.height << "x"
              << candidate.channels << std::endl;
    return 2;
  }
  const double budget = gpucheck::codeValueBudget(modules);
  const gpucheck::FrameDifference d = gpucheck::compareFrames(
      reference.samples, candidate.samples, reference.width, reference.height, reference.channels, budget, encoding);
  const std::string worst = "at (" + std::to_string(d.x) + ", " + std::to_string(d.y) + ") channel " +
                            std::to_string(d.channel) + ": stand-in " + number(d.reference, "%.7g") +
                            ", GPU " + number(d.candidate, "%.7g");
  const std::string allowance = "allowance " + number(budget) + " ACEScct code values (" + modulesText +
                                (encoding == 0 ? ")" : ", through the " + encodingText + " output transform)");
  if (d.beyond > 0) {
    std::cout << name << ": FAILED, " << d.beyond << " of " << d.samples << " samples beyond the " << allowance
              << "; worst " << number(d.worstRatio) << " times it, " << worst << std::endl;
    return 1;
  }
  std::cout << name << ": ok, largest difference " << number(d.largestAbsolute) << ", at most "
            << number(d.worstRatio) << " of the " << allowance << std::endl;
  return 0;
}
