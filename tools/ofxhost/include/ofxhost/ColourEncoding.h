#pragma once
// What the numbers in an image mean: the colour encodings the host reads,
// hands to an effect and writes. A file holds one of them; an effect takes
// frames in one of them; ColourConversion turns one into another.
#include <optional>
#include <string>
#include <vector>

#include "ofxhost/RgbPrimaries.h"

namespace ofxhost {

enum class Encoding {
  // Scene-linear, each in the gamut its name gives.
  Aces2065,      // ACES2065-1: AP0 primaries, ACES white
  AcesCg,        // AP1 primaries, ACES white
  LinearRec709,  // Rec.709 primaries, D65 (an EXR without chromaticities)
  // Log and camera encodings of scene light.
  AcesCct,       // ACEScct on AP1
  Rec709Camera,  // the BT.709 camera curve on Rec.709 primaries
  LogC3,         // ARRI LogC3 (EI 800), ARRI Wide Gamut 3
  LogC4,         // ARRI LogC4, ARRI Wide Gamut 4
  Log3G10,       // RED Log3G10, REDWideGamutRGB
  SLog3,         // Sony S-Log3, S-Gamut3.Cine
  VLog,          // Panasonic V-Log, V-Gamut
  BmdFilm5,      // Blackmagic Film Generation 5, Blackmagic Wide Gamut
  // Display-referred: what a display view shows (the ACES 1.0 SDR video
  // output transform) on an sRGB or a Rec.709 (BT.1886) display.
  SrgbDisplay,
  Rec709Display,
  // Display-referred: display values as an sRGB display shows them, the
  // sRGB curve over Rec.709 primaries, taken into the scene 1:1 (display
  // white is scene-linear 1) and so invertible for every value. What an
  // integer file (a photo, a graphic) holds unless someone says otherwise.
  SrgbRec709,
};

// The name used on the command line ("acescct", "srgb-display", ...).
const std::string& encodingName(Encoding e);
// What it is, for messages: "ACEScct (AP1)", "sRGB display (ACES 1.0 SDR video view)".
const std::string& encodingLabel(Encoding e);
// The colour interop ID that names it in a file's header, as OpenImageIO
// writes and reads it ("lin_ap1_scene", "ocio:arrilogc3_awg3_scene").
const std::string& interopId(Encoding e);
// The encoding an interop ID names; none for one this host does not know.
std::optional<Encoding> encodingWithInteropId(const std::string& id);
bool isDisplayReferred(Encoding e);
std::vector<Encoding> allEncodings();
// By name; throws Error listing the names for one it does not know.
Encoding parseEncoding(const std::string& name);

// The scene-linear encoding with these primaries and white (to 0.001 in x
// and y), as an OpenEXR chromaticities attribute names them: Rec.709, ACES
// AP0 or AP1. None for any other.
std::optional<Encoding> linearEncodingWith(const RgbPrimaries& primaries);
// The primaries of a scene-linear encoding; none for the others, whose
// files do not say their gamut by chromaticities alone.
std::optional<RgbPrimaries> primariesOf(Encoding e);

}  // namespace ofxhost
