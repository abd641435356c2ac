#include "RenderCommand.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "ColourRoute.h"
#include "Contexts.h"
#include "EffectEncoding.h"
#include "Progress.h"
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

void size(const std::string& text, TestImageOptions* o) {
  std::size_t x = text.find('x');
  char* end = nullptr;
  long w = x == std::string::npos ? 0 : std::strtol(text.substr(0, x).c_str(), &end, 10);
  long h = x == std::string::npos ? 0 : std::strtol(text.substr(x + 1).c_str(), &end, 10);
  if (w < 16 || h < 16 || w > 16384 || h > 16384) {
    throw UsageError{"--size needs WIDTHxHEIGHT, each 16 to 16384, not \"" + text + "\""};
  }
  o->width = static_cast<int>(w);
  o->height = static_cast<int>(h);
}

std::string contextName(const std::string& given, Plugin& plugin) {
  if (given.empty()) {
    std::vector<std::string> usable = plugin.hostContexts();
    if (usable.empty()) throw Error("plug-in " + plugin.identifier() + " has no context this host drives");
    return usable.front();
  }
  const std::string context = contextNamed(given);
  return context.empty() ? given : context;
}

void printMessage(const std::string& source, const Message& m) {
  std::string line = "ofxhost: " + source + ": " + m.type + (m.id.empty() ? "" : " [" + m.id + "]") + ": " + m.text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::cerr << line << std::endl;
}

void ensureFolder(const std::string& file) {
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) throw Error("cannot create folder " + parent.string() + ": " + ec.message());
}

// The source (at the output's size) left, the result right.
RgbaImage beforeAfter(const RgbaImage& source, const RgbaImage& result) {
  const RgbaImage left =
      source.width == result.width && source.height == result.height ? source : resize(source, result.width, result.height);
  RgbaImage both(2 * result.width, result.height);
  both.hasAlpha = result.hasAlpha;
  for (int y = 0; y < result.height; ++y) {
    std::copy(left.at(0, y), left.at(0, y) + 4 * result.width, both.at(0, y));
    std::copy(result.at(0, y), result.at(0, y) + 4 * result.width, both.at(result.width, y));
  }
  return both;
}

Encoding encoding(const std::string& option, const std::string& name) {
  try {
    return parseEncoding(name);
  } catch (const Error& e) {
    throw UsageError{option + ": " + std::string(e.what()).substr(std::strlen("ofxhost: "))};
  }
}

RenderOptions::Area area(const std::string& text) {
  RenderOptions::Area a;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%dx%d+%d+%d%c", &a.width, &a.height, &a.x, &a.y, &tail) != 4 || a.width < 1 ||
      a.height < 1 || a.x < 0 || a.y < 0) {
    throw UsageError{"--crop-area needs WIDTHxHEIGHT+X+Y (X, Y from the top left), not \"" + text + "\""};
  }
  return a;
}

// The part of `image` an area names (clipped to the image), top-down
// coordinates turned into the bottom-up rows.
RgbaImage crop(const RgbaImage& image, std::optional<RenderOptions::Area> wanted) {
  RenderOptions::Area a = wanted.value_or(RenderOptions::Area{std::max(0, image.width / 2 - 320),
                                                              std::max(0, image.height / 2 - 180), 640, 360});
  const int x0 = std::min(a.x, image.width - 1), top = std::min(a.y, image.height - 1);
  const int w = std::min(a.width, image.width - x0), h = std::min(a.height, image.height - top);
  RgbaImage out(w, h);
  out.hasAlpha = image.hasAlpha;
  for (int row = 0; row < h; ++row) {
    const float* from = image.at(x0, image.height - 1 - (top + row));
    std::copy(from, from + 4 * static_cast<std::size_t>(w), out.at(0, h - 1 - row));
  }
  return out;
}

// What the input holds, and why the host takes it so.
EncodingChoice inputEncoding(const RenderOptions& o, const ImageFile* firstFile) {
  if (o.inputEncoding) return {*o.inputEncoding, "as given"};
  if (firstFile == nullptr) {
    return o.testImage.logC3 ? EncodingChoice{Encoding::LogC3, "--logc3"} : EncodingChoice{Encoding::LinearRec709, "as made"};
  }
  const StoredEncoding stored = firstFile->storedEncoding();
  return {stored.encoding, stored.why};
}

// The built-in scene, encoded as the input says it is, then as the effect
// takes it.
RgbaImage testImage(const RenderOptions& o, Encoding holds, Encoding effect) {
  TestImageOptions linear = o.testImage;
  linear.logC3 = false;
  RgbaImage image = makeTestImage(linear);
  ColourConversion::between(Encoding::LinearRec709, holds).apply(image);
  ColourConversion::between(holds, effect).apply(image);
  return image;
}

// Messages a render collects into its result are printed with that result,
// in frame order; only the others are printed as they come.
void printUncollected(const std::string& source, const Message& m) {
  if (!Host::collectingMessages()) printMessage(source, m);
}

struct ClipInput {
  std::string clip;
  FramePattern file;
  std::shared_ptr<const RgbaImage> still;  // read once when the file has no frame field
};

// The effect's input clips other than Source, each fed from its -i CLIP=FILE;
// one the effect cannot do without and nothing feeds is refused by name.
std::vector<ClipInput> otherInputs(Instance& fx, const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<ClipInput> inputs;
  for (const auto& g : given) {
    if (fx.findClip(g.first) == nullptr || g.first == kOfxImageEffectOutputClipName) {
      throw Error("plug-in " + fx.plugin().identifier() + " has no input clip " + g.first + " in " + fx.context());
    }
    inputs.push_back({g.first, FramePattern::parse(g.second), nullptr});
  }
  for (const auto& c : fx.clips()) {
    const std::string& name = c->name();
    if (name == kOfxImageEffectOutputClipName || name == kOfxImageEffectSimpleSourceClipName) continue;
    const bool fed = std::any_of(given.begin(), given.end(), [&](const auto& g) { return g.first == name; });
    if (!fed && c->props().getInt(kOfxImageClipPropOptional) == 0) {
      throw Error("clip " + name + " needs an input: give -i " + name + "=FILE");
    }
  }
  return inputs;
}

// The image of `input` at `time`: its still, or its file for that frame.
std::shared_ptr<const RgbaImage> frameOf(const ClipInput& input, double time, const ImageColour& colour) {
  if (input.still) return input.still;
  return std::make_shared<const RgbaImage>(readImage(input.file.at(static_cast<long>(std::floor(time))), colour));
}

}  // namespace

RenderOptions parseRenderOptions(const std::vector<std::string>& args) {
  RenderOptions o;
  bool timeGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    auto value = [&](const char* what) -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{s + " needs " + what};
      return args[++i];
    };
    if (s == "-i") {
      const std::string& v = value("an image file or CLIP=FILE");
      const std::size_t eq = v.find('=');
      const std::string name = eq == std::string::npos ? "" : v.substr(0, eq);
      const bool named = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
      });
      if (named && name != kOfxImageEffectSimpleSourceClipName) {
        o.clipInputs.emplace_back(name, v.substr(eq + 1));
      } else {
        o.input = named ? v.substr(eq + 1) : v;
      }
    } else if (s == "-o") {
      o.exrOut = value("an image file");
    } else if (s == "--png") {
      o.pngOut = value("an image file");
    } else if (s == "--exr-pixels") {
      const std::string& v = value("half or float");
      if (v != "half" && v != "float") throw UsageError{"--exr-pixels takes half or float, not " + v};
      o.exrPixels = v == "half" ? ExrPixels::Half : ExrPixels::Float;
    } else if (s == "--context") {
      o.context = value("Filter or General");
    } else if (s == "--plugin") {
      o.plugin = value("an identifier");
    } else if (s == "--before-after") {
      o.beforeAfter = value("an image file");
    } else if (s == "--crop") {
      o.crop = value("an image file");
    } else if (s == "--crop-area") {
      o.cropArea = area(value("WIDTHxHEIGHT+X+Y"));
    } else if (s == "--input-encoding") {
      o.inputEncoding = encoding(s, value("an encoding"));
    } else if (s == "--output-encoding") {
      o.outputEncoding = encoding(s, value("an encoding"));
    } else if (s == "--working") {
      o.working = encoding(s, value("an encoding"));
    } else if (s == "--frames") {
      const std::string& v = value("FIRST-LAST");
      try {
        o.frames = parseFrameRange(v);
      } catch (const Error& e) {
        throw UsageError{std::string(e.what()).substr(std::strlen("ofxhost: "))};
      }
    } else if (s == "--frames-in-flight") {
      const std::string& v = value("1 or 2");
      if (v != "1" && v != "2") throw UsageError{"--frames-in-flight takes 1 or 2, not " + v};
      o.framesInFlight = v == "1" ? 1 : 2;
    } else if (s == "--time") {
      timeGiven = true;
      o.time = number(s, value("a time"));
    } else if (s == "--scale") {
      o.scale = number(s, value("a render scale"));
      if (!(o.scale > 0) || o.scale > 1) throw UsageError{"--scale must be above 0 and at most 1"};
    } else if (s == "--size") {
      size(value("WIDTHxHEIGHT"), &o.testImage);
    } else if (s == "--letterbox") {
      o.testImage.letterbox = true;
    } else if (s == "--logc3") {
      o.testImage.logC3 = true;
    } else if (s == "--set") {
      const std::string& v = value("NAME=VALUE");
      std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--set needs NAME=VALUE, not \"" + v + "\""};
      o.edits.push_back({false, v.substr(0, eq), v.substr(eq + 1)});
    } else if (s == "--press") {
      o.edits.push_back({true, value("a push button's name"), ""});
    } else if (s.size() > 1 && s[0] == '-') {
      throw UsageError{"unknown option " + s};
    } else if (o.bundle.empty()) {
      o.bundle = s;
    } else {
      throw UsageError{"unexpected argument " + s};
    }
  }
  if (o.bundle.empty()) throw UsageError{"render needs a BUNDLE"};
  if (o.frames && timeGiven) throw UsageError{"--time and --frames do not go together: frame time is the frame number"};
  if (o.inputEncoding && o.input.empty() && o.clipInputs.empty()) {
    throw UsageError{"--input-encoding says what -i holds; the test image is scene-linear Rec.709 (ARRI LogC3 with --logc3)"};
  }
  if (o.exrOut.empty() && o.pngOut.empty() && o.beforeAfter.empty() && o.crop.empty()) {
    o.exrOut = o.frames ? "out.%04d.exr" : "out.exr";
    o.pngOut = o.frames ? "out.%04d.png" : "out.png";
  }
  const bool several = o.frames && o.frames->frames().size() > 1;
  for (const auto& file : {std::make_pair("-i", &o.input), std::make_pair("-o", &o.exrOut),
                           std::make_pair("--png", &o.pngOut), std::make_pair("--before-after", &o.beforeAfter),
                           std::make_pair("--crop", &o.crop)}) {
    if (file.second->empty()) continue;
    FramePattern pattern;
    try {
      pattern = FramePattern::parse(*file.second);
    } catch (const Error& e) {
      throw UsageError{std::string(file.first) + ": " + std::string(e.what()).substr(std::strlen("ofxhost: "))};
    }
    if (file.second != &o.input && !isWritableImageName(*file.second)) {
      throw UsageError{std::string(file.first) + " " + *file.second + ": unknown output format (known: " +
                       writableImageExtensions() + ")"};
    }
    if (pattern.numbered() && !o.frames) {
      throw UsageError{std::string(file.first) + " " + *file.second + " has a frame number field: give --frames"};
    }
    // One file for several frames would be written over, frame after frame.
    if (several && !pattern.numbered() && file.second != &o.input) {
      throw UsageError{std::string(file.first) + " " + *file.second +
                       " needs a frame number field (%04d, %d or ####) to render several frames"};
    }
  }
  for (const auto& clipInput : o.clipInputs) {
    try {
      if (FramePattern::parse(clipInput.second).numbered() && !o.frames) {
        throw UsageError{"-i " + clipInput.first + "=" + clipInput.second + " has a frame number field: give --frames"};
      }
    } catch (const Error& e) {
      throw UsageError{"-i " + clipInput.first + ": " + std::string(e.what()).substr(std::strlen("ofxhost: "))};
    }
  }
  return o;
}

int runRender(const RenderOptions& o, HostOptions hostOptions) {
  hostOptions.onMessage = printUncollected;
  auto bundle = Bundle::open(o.bundle, hostOptions);
  Plugin& plugin = bundle->plugin(o.plugin);
  std::unique_ptr<Instance> fx = plugin.createInstance(contextName(o.context, plugin));

  std::vector<double> times;
  if (o.frames) {
    for (long f : o.frames->frames()) times.push_back(static_cast<double>(f));
  } else {
    times.push_back(o.time);
  }
  fx->setTime(times.front());
  // The plain -i (or the test image) feeds Source; an effect without one
  // (a transition, a generator) takes only named inputs.
  const bool hasSource = fx->findClip(kOfxImageEffectSimpleSourceClipName) != nullptr;
  if (!hasSource && !o.input.empty()) {
    throw Error("plug-in " + plugin.identifier() + " has no Source clip in " + fx->context() +
                ": name the clip, -i CLIP=FILE");
  }
  std::vector<ClipInput> inputs = otherInputs(*fx, o.clipInputs);
  // The file the project and what the inputs hold are taken from: -i, else
  // the first named input; none, the test image (or, without inputs, the
  // project --size makes).
  const std::string primary = hasSource || o.clipInputs.empty() ? o.input : o.clipInputs.front().second;
  const FramePattern primaryPattern = FramePattern::parse(primary);
  // Opened once: its picture, what it holds and, for a still, its pixels.
  std::optional<ImageFile> primaryFile;
  if (!primary.empty()) primaryFile.emplace(primaryPattern.at(static_cast<long>(times.front())));
  if (!primaryFile) {
    fx->setProject(PixelWindow{0, 0, o.testImage.width, o.testImage.height}, 1.0);
  } else {
    // The project is the input's picture, as a host makes a timeline of a clip.
    const ImageFrame frame = primaryFile->frame();
    fx->setProject(frame.display, frame.pixelAspect);
  }
  bool hostParamSet = false;
  const ContextRules* rules = contextRules(fx->context());
  for (const RenderOptions::Edit& e : o.edits) {
    if (e.press) {
      fx->press(e.name);
    } else {
      // Out-of-range numbers are brought into range, as a host's field does.
      std::string note;
      const ParamValue typed =
          clampToRange(fx->param(e.name), fx->pluginUnits(e.name, parseParamValue(fx->param(e.name), e.value)), &note);
      if (!note.empty()) std::cerr << "ofxhost: warning: " << note << std::endl;
      fx->setValue(e.name, typed);
      hostParamSet = hostParamSet || (rules != nullptr && e.name == rules->hostParam);
    }
  }
  // The host drives a transition's progress and a retimer's source time
  // over the frames, unless --set holds it still.
  if (!hostParamSet) fx->driveContextParam(OfxRangeD{times.front(), times.back()});

  // Frames reach the effect in the encoding it takes, whatever the files
  // hold, as with a host's colour management.
  const EncodingChoice holds = inputEncoding(o, primaryFile ? &*primaryFile : nullptr);
  ColourRoute colour(primary.empty() ? "the test image" : primary, holds,
                     o.working ? EffectEncoding{*o.working, "as given"} : effectEncoding(*fx, times.front()));
  colour.addOutput(o.exrOut, o.outputEncoding);
  colour.addOutput(o.pngOut, std::nullopt);
  colour.addOutput(o.beforeAfter, o.outputEncoding);
  colour.addOutput(o.crop, std::nullopt);

  // A still (the test image or one file) is read once and feeds every frame;
  // a numbered input is read frame by frame on the render threads.
  if (hasSource) {
    ClipInput source{kOfxImageEffectSimpleSourceClipName, FramePattern::parse(o.input), nullptr};
    if (o.input.empty()) {
      source.still = std::make_shared<const RgbaImage>(testImage(o, holds.encoding, colour.effectEncoding()));
    }
    inputs.insert(inputs.begin(), std::move(source));
  }
  for (ClipInput& input : inputs) {
    if (input.still || input.file.numbered()) continue;
    const std::string file = input.file.at(0);
    input.still = std::make_shared<const RgbaImage>(primaryFile && file == primaryFile->path()
                                                        ? primaryFile->read(colour.input())
                                                        : readImage(file, colour.input()));
  }
  primaryFile.reset();
  // What --before-after shows on the left: the first input.
  const std::string shownClip = inputs.empty() ? "" : inputs.front().clip;
  if (shownClip.empty() && !o.beforeAfter.empty()) throw Error("--before-after needs an input; the effect takes none");
  FrameReader read = [&](double time) -> FrameInputs {
    FrameInputs frame;
    for (const ClipInput& input : inputs) frame[input.clip] = frameOf(input, time, colour.input());
    return frame;
  };
  // Frames other than the one rendered, for an identity of another time or
  // a plug-in reading several frames.
  InputAt inputAt = [&](const std::string& clip, double time) -> std::shared_ptr<const RgbaImage> {
    for (const ClipInput& input : inputs) {
      if (input.clip == clip) return frameOf(input, time, colour.input());
    }
    return nullptr;
  };

  const FramePattern exrOut = FramePattern::parse(o.exrOut), pngOut = FramePattern::parse(o.pngOut),
                     comparison = FramePattern::parse(o.beforeAfter), cropOut = FramePattern::parse(o.crop);
  const bool sequence = o.frames.has_value();
  Progress progress(sequence, times.size());
  double fastest = 0, slowest = 0, sum = 0;
  const auto start = std::chrono::steady_clock::now();
  auto secondsSinceStart = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  FrameSink take = [&](const RenderedFrame& f) {
    const long number = static_cast<long>(f.time);
    if (!f.result.messages.empty() || (f.index == 0 && !colour.conversions().empty())) progress.interrupt(false);
    // Said once, with the first frame written: a render that fails before
    // it writes nothing, and says only why.
    if (f.index == 0) {
      for (const std::string& line : colour.conversions()) std::cerr << "ofxhost: " << line << std::endl;
    }
    for (const Message& m : f.result.messages) printMessage(plugin.identifier(), m);
    auto write = [&](const std::string& option, const FramePattern& pattern, const RgbaImage& image) {
      if (option.empty()) return;
      const std::string file = pattern.at(number);
      ensureFolder(file);
      writeImage(file, image, o.exrPixels, colour.output(option));
    };
    try {
      write(o.exrOut, exrOut, f.result.output);
      write(o.pngOut, pngOut, f.result.output);
      if (!o.beforeAfter.empty()) write(o.beforeAfter, comparison, beforeAfter(*f.inputs.at(shownClip), f.result.output));
      if (!o.crop.empty()) write(o.crop, cropOut, crop(f.result.output, o.cropArea));
    } catch (const Error& e) {
      const std::string text = e.what();
      throw Error("render failed at frame " + formatDouble(f.time) + ": " + text.substr(std::strlen("ofxhost: ")));
    }
    fastest = f.index == 0 ? f.milliseconds : std::min(fastest, f.milliseconds);
    slowest = std::max(slowest, f.milliseconds);
    sum += f.milliseconds;
    progress.frameDone(f.time, f.index + 1, secondsSinceStart(), f.milliseconds);
  };

  SequenceSettings settings;
  settings.times = times;
  settings.frameStep = o.frames ? static_cast<double>(o.frames->step) : 1.0;
  settings.args.renderScale = OfxPointD{o.scale, o.scale};
  settings.framesInFlight = o.framesInFlight;
  settings.args.inputAt = inputAt;
  SequenceResult result;
  try {
    result = renderSequence(*fx, settings, read, take);
  } catch (...) {
    progress.interrupt(true);
    throw;
  }
  const double seconds = secondsSinceStart();
  progress.interrupt(true);

  if (result.begin.ok()) {
    for (const Message& m : result.begin.messages) printMessage(plugin.identifier(), m);
  }
  if (result.failure) {
    RenderResult r = result.failure->result;
    if (r.failedAction != kOfxImageEffectActionEndSequenceRender && r.failedAction != kOfxImageEffectActionBeginSequenceRender) {
      r.messages.insert(r.messages.end(), result.end.messages.begin(), result.end.messages.end());
    }
    std::cerr << Error("render failed at frame " + formatDouble(result.failure->time) + ": " + r.summary()).what()
              << std::endl;
    return 1;
  }
  for (const Message& m : result.end.messages) printMessage(plugin.identifier(), m);
  if (sequence) {
    const std::size_t n = result.framesDone;
    std::cerr << summaryLine(n, seconds, sum / static_cast<double>(n), fastest, slowest,
                             static_cast<int>(result.framesInFlight))
              << std::endl;
  }
  return 0;
}

}  // namespace ofxhost::cli
