#include "ofxhost/ColourEncoding.h"

#include <cmath>

#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

struct Entry {
  Encoding encoding;
  std::string name;
  std::string label;
  std::string interopId;
};

// The interop IDs are those OpenImageIO and OpenColorIO write and read: the
// Color Interop Forum's where it names the encoding, else OpenColorIO's
// ("ocio:"), as its studio config's colour spaces carry them.
const std::vector<Entry>& table() {
  static const std::vector<Entry> t = {
      {Encoding::Aces2065, "aces2065-1", "scene-linear ACES2065-1 (AP0)", "lin_ap0_scene"},
      {Encoding::AcesCg, "acescg", "scene-linear ACEScg (AP1)", "lin_ap1_scene"},
      {Encoding::LinearRec709, "linear-rec709", "scene-linear Rec.709", "lin_rec709_scene"},
      {Encoding::AcesCct, "acescct", "ACEScct (AP1)", "ocio:acescct_ap1_scene"},
      {Encoding::Rec709Camera, "rec709-camera", "BT.709 camera curve on Rec.709 primaries", "ocio:itu709_rec709_scene"},
      {Encoding::LogC3, "logc3", "ARRI LogC3 (EI 800), ARRI Wide Gamut 3", "ocio:arrilogc3_awg3_scene"},
      {Encoding::LogC4, "logc4", "ARRI LogC4, ARRI Wide Gamut 4", "ocio:arrilogc4_awg4_scene"},
      {Encoding::Log3G10, "log3g10", "RED Log3G10, REDWideGamutRGB", "ocio:redlog3g10_rwg_scene"},
      {Encoding::SLog3, "slog3", "Sony S-Log3, S-Gamut3.Cine", "ocio:slog3_sgamut3cine_scene"},
      {Encoding::VLog, "vlog", "Panasonic V-Log, V-Gamut", "ocio:vlog_vgamut_scene"},
      {Encoding::BmdFilm5, "bmdfilm5", "Blackmagic Film Gen 5, Blackmagic Wide Gamut", "ocio:bmdfilm5_wg5_scene"},
      {Encoding::SrgbDisplay, "srgb-display", "sRGB display (ACES 1.0 SDR video view)", "srgb_rec709_display"},
      {Encoding::Rec709Display, "rec709-display", "Rec.709 display, BT.1886 (ACES 1.0 SDR video view)", "g24_rec709_display"},
      {Encoding::SrgbRec709, "srgb-rec709", "sRGB-encoded Rec.709 (display values, white at scene-linear 1)", "srgb_rec709_scene"},
  };
  return t;
}

const Entry& entry(Encoding e) {
  for (const Entry& x : table()) {
    if (x.encoding == e) return x;
  }
  throw Error("unknown colour encoding");
}

}  // namespace

const std::string& encodingName(Encoding e) { return entry(e).name; }
const std::string& encodingLabel(Encoding e) { return entry(e).label; }
const std::string& interopId(Encoding e) { return entry(e).interopId; }

std::optional<Encoding> encodingWithInteropId(const std::string& id) {
  for (const Entry& x : table()) {
    if (x.interopId == id) return x.encoding;
  }
  return std::nullopt;
}

bool isDisplayReferred(Encoding e) {
  return e == Encoding::SrgbDisplay || e == Encoding::Rec709Display || e == Encoding::SrgbRec709;
}

std::vector<Encoding> allEncodings() {
  std::vector<Encoding> out;
  for (const Entry& x : table()) out.push_back(x.encoding);
  return out;
}

Encoding parseEncoding(const std::string& name) {
  std::string known;
  for (const Entry& x : table()) {
    if (x.name == name) return x.encoding;
    known += (known.empty() ? "" : ", ") + x.name;
  }
  throw Error("unknown colour encoding \"" + name + "\" (known: " + known + ")");
}

namespace {

bool near(const Chromaticity& a, const Chromaticity& b) {
  return std::abs(a.x - b.x) <= 0.001 && std::abs(a.y - b.y) <= 0.001;
}

const std::pair<Encoding, const RgbPrimaries*> kLinear[] = {
    {Encoding::LinearRec709, &kRec709Primaries}, {Encoding::Aces2065, &kAcesAp0}, {Encoding::AcesCg, &kAcesAp1}};

}  // namespace

std::optional<Encoding> linearEncodingWith(const RgbPrimaries& p) {
  for (const auto& known : kLinear) {
    const RgbPrimaries& k = *known.second;
    if (near(p.red, k.red) && near(p.green, k.green) && near(p.blue, k.blue) && near(p.white, k.white)) {
      return known.first;
    }
  }
  return std::nullopt;
}

std::optional<RgbPrimaries> primariesOf(Encoding e) {
  for (const auto& known : kLinear) {
    if (known.first == e) return *known.second;
  }
  return std::nullopt;
}

}  // namespace ofxhost
