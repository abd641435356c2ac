// `ofxhost render`'s command line: each option read by its own entry of one
// table, then the checks that need the whole line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Contexts.h"
#include "RenderCommand.h"
#include "SharedOutputs.h"
#include "ofxhost/ofxhost.h"

namespace ofxhost::cli {

namespace {

double number(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
    throw UsageError{option + " needs a number, not \"" + text + "\""};
  }
  return v;
}

// The whole numbers of `text`, one more than there are `separators`, each
// after the one before and its separator ("x" for 1920x1080, "x++" for
// 640x360+10+20): digits only, nothing around them. Empty when the text is
// not so, or a number has more than nine digits.
std::vector<int> wholeNumbers(const std::string& text, const std::string& separators) {
  std::vector<int> numbers;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= separators.size(); ++i) {
    const std::size_t end = std::min(text.find_first_not_of("0123456789", at), text.size());
    if (end == at || end - at > 9) return {};
    numbers.push_back(std::stoi(text.substr(at, end - at)));
    if (i < separators.size() && (end == text.size() || text[end] != separators[i])) return {};
    at = end + 1;
  }
  return at == text.size() + 1 ? numbers : std::vector<int>{};
}

void size(const std::string& text, TestImageOptions* o) {
  const std::vector<int> n = wholeNumbers(text, "x");
  if (n.empty() || n[0] < 16 || n[1] < 16 || n[0] > 16384 || n[1] > 16384) {
    throw UsageError{"--size needs WIDTHxHEIGHT, each 16 to 16384, not \"" + text + "\""};
  }
  o->width = n[0];
  o->height = n[1];
}

Encoding encoding(const std::string& option, const std::string& name) {
  try {
    return parseEncoding(name);
  } catch (const Error& e) {
    throw UsageError{option + ": " + withoutLead(e.what())};
  }
}

RenderOptions::Area area(const std::string& text) {
  const std::vector<int> n = wholeNumbers(text, "x++");
  if (n.empty() || n[0] < 1 || n[1] < 1) {
    throw UsageError{"--crop-area needs WIDTHxHEIGHT+X+Y (X, Y from the top left), not \"" + text + "\""};
  }
  return RenderOptions::Area{n[2], n[3], n[0], n[1]};
}

// The contexts --context takes, as --help lists them.
std::string contextChoices() {
  std::string choices;
  const std::vector<ContextRules>& contexts = drivenContexts();
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    choices += (i == 0 ? "" : i + 1 == contexts.size() ? " or " : ", ") + contexts[i].shortName;
  }
  return choices;
}

// A context's OpenFX name, from its short name or the OpenFX name itself.
std::string context(const std::string& name) {
  const std::string context = contextNamed(name);
  if (context.empty()) throw UsageError{"--context takes " + contextChoices() + ", not \"" + name + "\""};
  return context;
}

// -i FILE (or -i Source=FILE) feeds Source; -i CLIP=FILE another clip.
// One clip fed twice is refused, as any option given twice.
void input(RenderOptions& o, const std::string& v) {
  const std::size_t eq = v.find('=');
  const std::string name = eq == std::string::npos ? "" : v.substr(0, eq);
  const bool named = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  const std::string clip = named ? name : kOfxImageEffectSimpleSourceClipName;
  const std::string file = fileName(named ? "-i " + name + "=" : "-i", named ? v.substr(eq + 1) : v);
  const bool fed = clip == kOfxImageEffectSimpleSourceClipName
                       ? !o.input.empty()
                       : std::any_of(o.clipInputs.begin(), o.clipInputs.end(),
                                     [&](const auto& c) { return c.first == clip; });
  if (fed) throw UsageError{"-i feeds clip " + clip + " twice: give it one file"};
  if (clip == kOfxImageEffectSimpleSourceClipName) {
    o.input = file;
  } else {
    o.clipInputs.emplace_back(clip, file);
  }
}

void edit(RenderOptions& o, const std::string& v) {
  std::size_t eq = v.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError{"--set needs NAME=VALUE, not \"" + v + "\""};
  o.edits.push_back({false, v.substr(0, eq), v.substr(eq + 1)});
}

// What the options read into, and what only the checks after them need.
struct Parsed {
  RenderOptions options;
  bool timeGiven = false;
  std::map<std::string, std::string> given;  // option, the value it was first given
};

// One option: what its value is (empty for a flag), how it is taken and
// whether it may be given more than once (else a second one is refused
// rather than silently replacing the first).
struct Option {
  std::string value;
  std::function<void(Parsed&, const std::string& option, const std::string& value)> take;
  bool repeatable = false;
};

const std::map<std::string, Option>& optionTable() {
  static const std::map<std::string, Option> table = {
      // Inputs and outputs.
      {"-i", {"an image file or CLIP=FILE", [](Parsed& p, auto&, auto& v) { input(p.options, v); }, true}},
      {"-o", {"an image file", [](Parsed& p, auto& s, auto& v) { p.options.exrOut = fileName(s, v); }}},
      {"--png", {"an image file", [](Parsed& p, auto& s, auto& v) { p.options.pngOut = fileName(s, v); }}},
      {"--before-after",
       {"an image file", [](Parsed& p, auto& s, auto& v) { p.options.beforeAfter = fileName(s, v); }}},
      {"--crop", {"an image file", [](Parsed& p, auto& s, auto& v) { p.options.crop = fileName(s, v); }}},
      {"--crop-area", {"WIDTHxHEIGHT+X+Y", [](Parsed& p, auto&, auto& v) { p.options.cropArea = area(v); }}},
      {"--exr-pixels",
       {"half or float",
        [](Parsed& p, auto&, auto& v) {
          if (v != "half" && v != "float") throw UsageError{"--exr-pixels takes half or float, not " + v};
          p.options.exrPixels = v == "half" ? ExrPixels::Half : ExrPixels::Float;
        }}},
      // The plug-in and how it is instanced.
      {"--plugin", {"an identifier", [](Parsed& p, auto&, auto& v) { p.options.plugin = pluginOption(v); }}},
      {"--context", {contextChoices(), [](Parsed& p, auto&, auto& v) { p.options.context = context(v); }}},
      {"--gpu",
       {"none or cuda",
        [](Parsed& p, auto&, auto& v) {
          if (v != "none" && v != "cuda") throw UsageError{"--gpu takes none or cuda, not " + v};
          p.options.cuda = v == "cuda";
        }}},
      // Colour.
      {"--input-encoding",
       {"an encoding", [](Parsed& p, auto& s, auto& v) { p.options.inputEncoding = encoding(s, v); }}},
      {"--output-encoding",
       {"an encoding", [](Parsed& p, auto& s, auto& v) { p.options.outputEncoding = encoding(s, v); }}},
      {"--working", {"an encoding", [](Parsed& p, auto& s, auto& v) { p.options.working = encoding(s, v); }}},
      // Time.
      {"--frames",
       {"FIRST[-LAST[:STEP]]",
        [](Parsed& p, auto&, auto& v) {
          try {
            p.options.frames = parseFrameRange(v);
          } catch (const Error& e) {
            throw UsageError{withoutLead(e.what())};
          }
        }}},
      {"--frames-in-flight",
       {"1 or 2",
        [](Parsed& p, auto&, auto& v) {
          if (v != "1" && v != "2") throw UsageError{"--frames-in-flight takes 1 or 2, not " + v};
          p.options.framesInFlight = v == "1" ? 1 : 2;
        }}},
      {"--time",
       {"a time",
        [](Parsed& p, auto& s, auto& v) {
          p.timeGiven = true;
          p.options.time = number(s, v);
        }}},
      {"--scale",
       {"a render scale",
        [](Parsed& p, auto& s, auto& v) {
          p.options.scale = number(s, v);
          if (!(p.options.scale > 0) || p.options.scale > 1) throw UsageError{"--scale must be above 0 and at most 1"};
        }}},
      // The built-in test image.
      {"--size", {"WIDTHxHEIGHT", [](Parsed& p, auto&, auto& v) { size(v, &p.options.testImage); }}},
      {"--letterbox", {"", [](Parsed& p, auto&, auto&) { p.options.testImage.letterbox = true; }}},
      {"--logc3", {"", [](Parsed& p, auto&, auto&) { p.options.testImage.logC3 = true; }}},
      // Parameter edits, in order.
      {"--set", {"NAME=VALUE", [](Parsed& p, auto&, auto& v) { edit(p.options, v); }, true}},
      {"--press",
       {"a push button's name", [](Parsed& p, auto&, auto& v) { p.options.edits.push_back({true, v, ""}); },
        true}},
  };
  return table;
}

// Reads every argument: options by the table, the one bare word as the bundle.
Parsed readArguments(const std::vector<std::string>& args) {
  Parsed p;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    const auto found = optionTable().find(s);
    if (found != optionTable().end()) {
      const Option& option = found->second;
      if (!option.value.empty() && i + 1 >= args.size()) throw UsageError{s + " needs " + option.value};
      const std::string value = option.value.empty() ? std::string() : args[++i];
      if (!option.repeatable && !p.given.emplace(s, value).second) {
        const std::string first = p.given[s];
        throw UsageError{s + " is given twice" + (value.empty() ? "" : " (" + first + ", then " + value + ")") +
                         ": give it once"};
      }
      option.take(p, s, value);
    } else if (s.size() > 1 && s[0] == '-') {
      throw UsageError{"unknown option " + s};
    } else if (p.options.bundle.empty()) {
      p.options.bundle = s;
    } else {
      throw UsageError{"unexpected argument " + s};
    }
  }
  return p;
}

// Options that do not go together, or need another.
void checkCombinations(const Parsed& p) {
  const RenderOptions& o = p.options;
  if (o.bundle.empty()) throw UsageError{"render needs a BUNDLE"};
  if (o.frames && p.timeGiven) throw UsageError{"--time and --frames do not go together: frame time is the frame number"};
  if (o.cropArea && o.crop.empty()) throw UsageError{"--crop-area says what --crop writes: give --crop"};
  if (o.inputEncoding && o.input.empty() && o.clipInputs.empty()) {
    throw UsageError{"--input-encoding says what the input files hold; the test image is scene-linear Rec.709 (ARRI LogC3 "
                     "with --logc3)"};
  }
}

// No output asked for: out.exr and out.png (numbered for a sequence).
void defaultOutputs(RenderOptions& o) {
  if (!o.exrOut.empty() || !o.pngOut.empty() || !o.beforeAfter.empty() || !o.crop.empty()) return;
  o.exrOut = o.frames ? "out.%04d.exr" : "out.exr";
  o.pngOut = o.frames ? "out.%04d.png" : "out.png";
}

FramePattern pattern(const std::string& option, const std::string& file) {
  try {
    return FramePattern::parse(file);
  } catch (const Error& e) {
    throw UsageError{option + ": " + withoutLead(e.what())};
  }
}

// A frame field needs --frames; several frames need one in every output.
void checkFrameFields(const std::string& option, const std::string& file, const FramePattern& pattern,
                      const RenderOptions& o, bool output) {
  if (pattern.numbered() && !o.frames) {
    throw UsageError{option + " " + file + " has a frame number field: give --frames"};
  }
  // One file for several frames would be written over, frame after frame.
  const bool several = o.frames && o.frames->count() > 1;
  if (several && output && !pattern.numbered()) {
    throw UsageError{option + " " + file + " needs a frame number field (%04d, %d or ####) to render several frames"};
  }
}

void checkOutputName(const std::string& option, const std::string& file, const RenderOptions& o) {
  const FramePattern named = pattern(option, file);
  if (!isWritableImageName(file)) {
    throw UsageError{option + " " + file + ": unknown output format (known: " + writableImageExtensions() + ")"};
  }
  checkFrameFields(option, file, named, o, true);
}

// The files written, each by the option that names it.
std::vector<NamedFile> outputsAskedFor(const RenderOptions& o) {
  std::vector<NamedFile> outputs;
  for (const auto& [option, file] : {std::make_pair("-o", &o.exrOut), std::make_pair("--png", &o.pngOut),
                                     std::make_pair("--before-after", &o.beforeAfter),
                                     std::make_pair("--crop", &o.crop)}) {
    if (!file->empty()) outputs.push_back({option, *file, ""});
  }
  return outputs;
}

// The files read, -i FILE's (none for the test image) and each clip's.
std::vector<NamedFile> inputsAskedFor(const RenderOptions& o) {
  std::vector<NamedFile> inputs;
  if (!o.input.empty()) inputs.push_back({"-i", o.input, ""});
  for (const auto& [clip, file] : o.clipInputs) inputs.push_back({"-i", file, clip});
  return inputs;
}

// Every file name: its frame field, and for outputs a format the host writes.
void checkFileNames(const RenderOptions& o) {
  if (!o.input.empty()) checkFrameFields("-i", o.input, pattern("-i", o.input), o, false);
  for (const NamedFile& output : outputsAskedFor(o)) checkOutputName(output.option, output.file, o);
  for (const auto& [clip, file] : o.clipInputs) {
    checkFrameFields("-i", clip + "=" + file, pattern("-i " + clip, file), o, false);
  }
}

}  // namespace

std::string RenderOptions::Area::outside(int pictureWidth, int pictureHeight) const {
  if (x + width <= pictureWidth && y + height <= pictureHeight) return "";
  return "--crop-area " + std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
         std::to_string(y) + " is not inside the " + std::to_string(pictureWidth) + "x" +
         std::to_string(pictureHeight) + " picture rendered";
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args) {
  Parsed p = readArguments(args);
  checkCombinations(p);
  defaultOutputs(p.options);
  checkFileNames(p.options);
  refuseSharedFiles(outputsAskedFor(p.options), inputsAskedFor(p.options), p.options.frames);
  return p.options;
}

}  // namespace ofxhost::cli
