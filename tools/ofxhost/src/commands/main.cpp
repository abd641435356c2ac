// ofxhost: load an OpenFX bundle and report what its plug-ins describe.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "RenderCommand.h"
#include "RenderOutputs.h"
#include "ofxhost/ofxhost.h"
#ifdef OFXHOST_REAL_CUDA
#include "CudaDevice.h"
#endif

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* kUsage =
    "usage: ofxhost list BUNDLE [--json]\n"
    "       ofxhost describe BUNDLE [--plugin ID[:MAJOR[.MINOR]]] [--json]\n"
    "       ofxhost render BUNDLE [-i IMAGE] [-i CLIP=IMAGE ...] [-o IMAGE] [--png IMAGE]\n"
    "              [--before-after IMAGE] [--exr-pixels half|float]\n"
    "              [--context CONTEXT] [--plugin ID[:MAJOR[.MINOR]]] [--gpu none|cuda]\n"
    "              [--time T | --frames FIRST[-LAST[:STEP]]] [--frames-in-flight 1|2]\n"
    "              [--scale S] [--set NAME=VALUE ...] [--press BUTTON ...]\n"
    "              [--size WIDTHxHEIGHT] [--letterbox] [--logc3]\n"
    "              [--input-encoding ENC] [--working ENC] [--output-encoding ENC]\n"
    "              [--crop IMAGE] [--crop-area WIDTHxHEIGHT+X+Y]\n"
    "       ofxhost --help\n"
    "\n"
    "BUNDLE is a NAME.ofx.bundle folder (or the .ofx binary inside it).\n"
    "list      prints the plug-in records the binary holds.\n"
    "describe  loads one plug-in (the first unless --plugin names one: of the\n"
    "          records of that identifier the highest version, or the highest\n"
    "          of version MAJOR, or version MAJOR.MINOR), runs its\n"
    "          describe actions and prints its properties, clips and parameters\n"
    "          for every context this host drives (Filter, General, Transition,\n"
    "          Generator, Retimer, Paint); a context the plug-in cannot be\n"
    "          described in (a compositing plug-in with no Source clip in\n"
    "          Filter) is left out with a warning. What the plug-in offers that ofxhost\n"
    "          does not do (an overlay interact, a parameter's custom interact)\n"
    "          is named in a warning on stderr; rendering does not need it.\n"
    "          A bound left at OpenFX's default, which means none (the\n"
    "          largest double, or the smallest or largest 32-bit integer), reads\n"
    "          \"unbounded\" (null in JSON).\n"
    "render    creates an instance in --context CONTEXT (Filter, General,\n"
    "          Transition, Generator, Retimer or Paint, spelt so, or the OpenFX\n"
    "          name, OfxImageEffectContextFilter and so on; by default the\n"
    "          first of them the plug-in can be described in, in that order,\n"
    "          those before it left out with a warning each), applies the\n"
    "          --set and --press edits as user edits in the order given, and renders\n"
    "          frame T (default 0): with CUDA on the CUDA stand-in (device\n"
    "          memory, the host's stream when the plug-in takes streams) when\n"
    "          the plug-in declares CUDA, else on the CPU in host memory (--gpu\n"
    "          none: on the CPU whatever the plug-in declares; one that says it\n"
    "          has no CPU path, OpenFX 1.5.1's CPU render property \"false\",\n"
    "          is then refused with a line naming it); each\n"
    "          clip in the depth and components its clip preferences settle on\n"
    "          (byte, short, half or float; RGBA, RGB or Alpha), the output at\n"
    "          the pixel aspect ratio they give it (and multiplied by alpha when\n"
    "          they say it is straight). A plug-in asking for another\n"
    "          frame rate, fields, or an input at another pixel aspect ratio is\n"
    "          refused. A plug-in that is an identity is not rendered: the clip\n"
    "          it names, at the time it names, is the output (transparent black\n"
    "          when nobody feeds that clip or it has no frame then). An input\n"
    "          frame is read only where the plug-in needs it: at the frame's\n"
    "          time, or, for one reading other frames of its inputs (temporal\n"
    "          clip access), those it asks for (at most 64 of a clip). A\n"
    "          numbered input's frame range is its sequence's (the files there\n"
    "          are), whatever is rendered; a frame outside it the plug-in is\n"
    "          handed no image of, as OpenFX has it, and goes on without. A\n"
    "          single file is the same at every time, its frame range 0 to 0.\n"
    "          One without tiles renders whole\n"
    "          frames. The output starts as NaN: pixels the plug-in leaves\n"
    "          unwritten stay NaN, and how many is said on stderr for every\n"
    "          frame (of a float or half output); the frame is still written.\n"
    "          Contexts: Transition takes -i SourceFrom=FILE and -i\n"
    "                     SourceTo=FILE, its Transition parameter going from 0\n"
    "                     at the first frame to 1 at the last (0 for one frame)\n"
    "                     unless --set Transition=V holds it; Generator takes no\n"
    "                     input, its project --size (1920x1080 by default);\n"
    "                     Retimer's SourceTime is the frame's own time unless\n"
    "                     --set SourceTime=V; Paint takes -i FILE and -i\n"
    "                     Brush=FILE.\n"
    "          -i         input image, any format OpenImageIO reads (EXR, DPX,\n"
    "                     TIFF, PNG, JPEG, ...); without it the built-in test image\n"
    "                     (grey ramps, colour and skin patches, a highlight, fine\n"
    "                     detail, deep shadows), 1920x1080 unless --size says\n"
    "                     otherwise, with black 2.39:1 bars if --letterbox,\n"
    "                     scene-linear Rec.709, or as an ARRI camera records it\n"
    "                     (LogC3 EI 800, ARRI Wide Gamut 3) with --logc3. A Y-only\n"
    "                     file reads as grey. Only a regular file (not a FIFO, a\n"
    "                     device or a folder, nor a link to one) is opened, and\n"
    "                     only a file read whole renders: one cut short or\n"
    "                     damaged fails its frame with the reader's message.\n"
    "                     -i CLIP=FILE feeds the input clip\n"
    "                     CLIP (-i FILE is -i Source=FILE); every input clip the\n"
    "                     effect cannot do without must be fed, or the render is\n"
    "                     refused with a line naming it, as is a clip the effect\n"
    "                     has not. Without a Source clip, the first named input\n"
    "                     sets the project. A clip fed\n"
    "                     reads connected, with its file's pixel aspect ratio,\n"
    "                     the frames rendered and its depth and components, in\n"
    "                     every action from the instance's creation on.\n"
    "          -o, --png  where to write the output, the format by extension: .exr\n"
    "                     (RGBA, half floats unless --exr-pixels float, with the\n"
    "                     input's data and display windows), .tif/.tiff (16-bit),\n"
    "                     .dpx (10-bit), or to look at: .png, .jpg/.jpeg (8-bit);\n"
    "                     what each holds is under Colour. PNG and TIFF keep the\n"
    "                     output's alpha (colour stored straight), JPEG and DPX\n"
    "                     are RGB. Other extensions are\n"
    "                     refused. With no output at all, out.exr and out.png in\n"
    "                     the current folder (out.%04d.exr and out.%04d.png with\n"
    "                     --frames).\n"
    "                     Folders are created. Each file is written to a temporary\n"
    "                     file beside it and renamed over it once complete: a failed\n"
    "                     write leaves the file as it was and fails the frame. A\n"
    "                     name that is a symbolic link is written through. Each\n"
    "                     option but -i CLIP=, --set and --press is given once; a\n"
    "                     second is refused, as is a second file for one clip, an\n"
    "                     empty file name, two outputs naming one file or one\n"
    "                     naming one file at two frames (for --frames, at any\n"
    "                     frames of the range), and an output naming a file an -i\n"
    "                     reads (any frame of a numbered one on disk): a render\n"
    "                     may read a frame after another is written. Names are\n"
    "                     compared with links followed (a link at one frame, a\n"
    "                     hard link too). Only a render of one frame may replace\n"
    "                     the file of an -i without a frame field (-i a.exr -o\n"
    "                     a.exr): it reads it whole before writing.\n"
    "          --before-after  also writes the source (left) and the result\n"
    "                     (right) side by side, 2W x H, the format by extension;\n"
    "                     transparent black at a frame the source has no file of.\n"
    "          --crop     also writes a 1:1 view of part of the result, the format\n"
    "                     by extension, the area --crop-area gives from the top\n"
    "                     left, which must lie in the picture rendered (default:\n"
    "                     640x360 in the middle, or as much of it as there is); a\n"
    "                     frame of --frames it does not fit fails before any of\n"
    "                     its files is written.\n"
    "          Colour, as a host's colour management: each input file is\n"
    "                     converted from what it holds to what the effect takes,\n"
    "                     and the output from that to what each file holds. What\n"
    "                     each input holds is said on stderr with the first frame\n"
    "                     that reads it, converted or not, and again only for a\n"
    "                     frame or clip holding another encoding; each output's\n"
    "                     conversion is said once.\n"
    "          --input-encoding  what every input file holds (-i and each\n"
    "                     -i CLIP=FILE, every frame). By default each file is\n"
    "                     read as its own header names it (every file ofxhost\n"
    "                     writes names it), else a file with float samples (EXR)\n"
    "                     holds scene-linear in the gamut its chromaticities name\n"
    "                     (ACES AP0, AP1 or Rec.709; Rec.709 without them), one\n"
    "                     with integer samples (PNG, JPEG, TIFF, DPX) display\n"
    "                     values: the sRGB curve over Rec.709 primaries, display\n"
    "                     white taken as scene-linear 1 (srgb-rec709), so a photo\n"
    "                     comes back as it was. A DPX whose header gives a log\n"
    "                     transfer (printing density, logarithmic), or linear\n"
    "                     light in a gamut other than Rec.709, needs it; linear\n"
    "                     light naming no gamut (colorimetric \"User defined\") is\n"
    "                     scene-linear Rec.709, as an EXR without chromaticities.\n"
    "          --working  what the effect takes; by default what its colour\n"
    "                     settings decode (Sorvelane: ACEScct with its colour\n"
    "                     management off, else the chosen camera encoding),\n"
    "                     scene-linear Rec.709 for other effects.\n"
    "          --output-encoding  what -o and --before-after hold. By default\n"
    "                     EXR, TIFF and DPX hold what the first input file held\n"
    "                     at the first frame (an EXR scene-linear Rec.709 for a\n"
    "                     display-referred input), so a log DPX comes back a log\n"
    "                     DPX; 8-bit PNG and JPEG are\n"
    "                     for looking at: a display-referred input as it came, a\n"
    "                     scene-referred one through the sRGB display view (the\n"
    "                     ACES 1.0 SDR video output transform, a filmic tone\n"
    "                     scale). --png and --crop files always take these\n"
    "                     defaults. Integer files hold [0, 1]: scene-linear light\n"
    "                     above 1 is clipped in a TIFF or DPX.\n"
    "          ENC        aces2065-1, acescg, linear-rec709 (scene-linear);\n"
    "                     acescct; rec709-camera (BT.709 curve); logc3, logc4,\n"
    "                     log3g10, slog3, vlog, bmdfilm5 (camera log and gamut);\n"
    "                     srgb-display, rec709-display (display views);\n"
    "                     srgb-rec709 (display values, the sRGB curve).\n"
    "          --frames   renders frames FIRST to LAST (every STEP-th) in order,\n"
    "                     or the one frame FIRST (--frames 5), frame time = frame\n"
    "                     number, FIRST and LAST from 0 to 100000000. File names\n"
    "                     take the frame number where they hold %04d, %d or ####\n"
    "                     (4 digits; one # a digit); -i without one (or no -i)\n"
    "                     feeds every frame the same image. Begin- and\n"
    "                     end-sequence run once each, for the\n"
    "                     whole range. Two frames are in flight, each on its own\n"
    "                     CUDA stream (--frames-in-flight 1: one at a time); when\n"
    "                     device memory runs short for two, the frame that ran out\n"
    "                     and the rest render one at a time, as a warning says\n"
    "                     once. Outputs\n"
    "                     are written in frame order. stderr shows, per frame (a\n"
    "                     progress bar on a terminal, else a line), frames done,\n"
    "                     throughput (frames/s and wall time a frame), latency\n"
    "                     (one frame's read and render, longer than a frame's\n"
    "                     share while frames overlap) and time left (at the rate\n"
    "                     frames finish); at the end the frame count, total time,\n"
    "                     throughput, latency and frames in flight, and, for\n"
    "                     frames rendered through CUDA, a line \"CUDA stream:\"\n"
    "                     with the time the work the render action queued took\n"
    "                     on the stream (from events recorded just before the\n"
    "                     action and after it; a stream's first frame, which\n"
    "                     allocates, apart; with frames in flight, the\n"
    "                     streams share the device) and the device memory the\n"
    "                     first frame on each stream left allocated\n"
    "                     (cudaMemGetInfo before and after it). The first\n"
    "                     failing frame stops the render: frames before it are\n"
    "                     written, none after.\n"
    "          --set      VALUE by the parameter's type: numbers (comma-separated\n"
    "                     for 2D/3D/colour), true/false/1/0/on/off for booleans,\n"
    "                     a choice's label or index, a string choice's enum or\n"
    "                     label, or the text of a string. A number outside the\n"
    "                     parameter's range is set to the nearest end of it, with\n"
    "                     a warning. Sizes and positions of the deprecated\n"
    "                     normalised double types are given in canonical\n"
    "                     coordinates (pixels times the pixel aspect ratio) and\n"
    "                     reach the plug-in as fractions of the project. A name\n"
    "                     the plug-in does not have (for --press too) is a usage\n"
    "                     error naming the nearest names it has, and so is a\n"
    "                     VALUE the parameter cannot take.\n"
    "          --press    presses a push button (another parameter is a usage\n"
    "                     error).\n"
    "          --scale    renders at that render scale (0 < S <= 1): the input is\n"
    "                     resized and the output is S times the size.\n"
    "          A failed render prints one line: ofxhost: render failed at frame T:\n"
    "          <status> (<the plug-in's messages>); an unreadable input frame\n"
    "          fails its frame the same way.\n"
    "Messages the plug-in posts are printed on stderr, and so is each property\n"
    "write the host refuses it, once per property (OfxMessageWarning\n"
    "[ofxhost.property]: what was written where, and why). Exit status: 0 on success,\n"
    "1 when the bundle, a plug-in action or a render fails, 2 for a usage error: an\n"
    "option, value or name the command does not take, or the plug-in has not (a\n"
    "context, clip or parameter; not a plug-in the bundle lacks, which is 1).\n";

#ifdef OFXHOST_REAL_CUDA
const char* kGpuUsage =
    "\n"
    "This is ofxhost-cuda: CUDA runs on the GPU (the CUDA runtime's current\n"
    "device, the first CUDA_VISIBLE_DEVICES shows), not on the stand-in, and\n"
    "only for bundles built by nvcc (a bundle built for the stand-in is\n"
    "refused: render it with ofxhost). render first checks the GPU and refuses,\n"
    "exit status 1, in one line naming what is missing: the NVIDIA driver, a\n"
    "driver recent enough for this CUDA runtime, a device, or a device of\n"
    "compute capability 7.5 or later.\n";
#endif

using ofxhost::cli::UsageError;

struct Args {
  std::string command, bundle, plugin;
  bool json = false;
};

Args parse(const std::vector<std::string>& argv) {
  Args a;
  if (!argv.empty() && argv[0] == "render") {
    a.command = "render";
    return a;  // its options are parsed by parseRenderOptions
  }
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& s = argv[i];
    if (s == "--json") {
      a.json = true;
    } else if (s == "--plugin") {
      if (i + 1 >= argv.size()) throw UsageError{"--plugin needs an identifier"};
      a.plugin = ofxhost::cli::pluginOption(argv[++i]);
    } else if (s.size() > 1 && s[0] == '-') {
      throw UsageError{"unknown option " + s};
    } else if (a.command.empty()) {
      a.command = s;
    } else if (a.bundle.empty()) {
      a.bundle = s;
    } else {
      throw UsageError{"unexpected argument " + s};
    }
  }
  if (a.command.empty()) throw UsageError{"no command given"};
  if (a.command != "list" && a.command != "describe") throw UsageError{"unknown command " + a.command};
  if (a.bundle.empty()) throw UsageError{a.command + " needs a BUNDLE"};
  if (a.command == "list" && !a.plugin.empty()) throw UsageError{"list takes no --plugin"};
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
#ifdef OFXHOST_REAL_CUDA
      std::cout << kGpuUsage;
#endif
      return 0;
    }
  }
  Args a;
  ofxhost::cli::RenderOptions render;
  try {
    a = parse(args);
    if (a.command == "render") render = ofxhost::cli::parseRenderOptions({args.begin() + 1, args.end()});
  } catch (const UsageError& e) {
    std::cerr << "ofxhost: " << e.what << " (see ofxhost --help)" << std::endl;
    return kExitUsage;
  }
#ifdef OFXHOST_REAL_CUDA
  // Before anything is loaded: without a GPU to render on, one line says
  // what is missing (driver, device, compute capability).
  ofxhost::CudaDeviceInfo device;
  if (a.command == "render") {
    if (const std::string why = ofxhost::cudaDeviceRefusal(device); !why.empty()) {
      std::cerr << "ofxhost-cuda: " << why << std::endl;
      return kExitFailure;
    }
  }
#endif
  try {
    ofxhost::HostOptions options;
    options.onMessage = ofxhost::cli::printMessage;
    if (a.command == "render") return ofxhost::cli::runRender(render, options);
    auto bundle = ofxhost::Bundle::open(a.bundle, options);
    if (a.command == "list") {
      a.json ? ofxhost::printListJson(std::cout, *bundle) : ofxhost::printList(std::cout, *bundle);
    } else {
      ofxhost::Plugin& plugin = ofxhost::cli::pluginAsked(*bundle, a.plugin);
      // Print only once everything is described, so a failure leaves no partial output.
      std::ostringstream out;
      a.json ? ofxhost::printDescriptionJson(out, plugin) : ofxhost::printDescription(out, plugin);
      std::cout << out.str();
      for (const std::string& line : ofxhost::droppedContextWarnings(plugin)) {
        std::cerr << "ofxhost: warning: " << line << std::endl;
      }
      for (const std::string& line : ofxhost::unusedFeatures(plugin)) {
        std::cerr << "ofxhost: warning: " << line << std::endl;
      }
    }
    std::cout.flush();
    return std::cout ? 0 : kExitFailure;
  } catch (const UsageError& e) {
    // What only the plug-in could tell (a --set name it does not have).
    std::cerr << "ofxhost: " << e.what << " (see ofxhost --help)" << std::endl;
    return kExitUsage;
  } catch (const ofxhost::Error& e) {
    std::cerr << e.what() << std::endl;
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "ofxhost: " << e.what() << std::endl;
    return kExitFailure;
  }
}
