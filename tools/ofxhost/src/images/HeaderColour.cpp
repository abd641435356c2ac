#include "HeaderColour.h"

namespace ofxhost {

namespace {

const OIIO::TypeDesc kChromaticities(OIIO::TypeDesc::FLOAT, 8);

// Where OpenImageIO's writer for `format` keeps a colour space's name.
const char* idAttribute(const std::string& format) {
  if (format == "openexr") return "colorInteropID";
  if (format == "png") return "oiio:ColorSpace";
  return "ImageDescription";
}

// Read in this order: OpenEXR's own attribute first, the free text last.
constexpr const char* kIdAttributes[] = {"colorInteropID", "oiio:ColorSpace", "ImageDescription"};

void nameChromaticities(OIIO::ImageSpec& spec, const RgbPrimaries& p) {
  const float c[8] = {static_cast<float>(p.red.x),   static_cast<float>(p.red.y),  static_cast<float>(p.green.x),
                      static_cast<float>(p.green.y), static_cast<float>(p.blue.x), static_cast<float>(p.blue.y),
                      static_cast<float>(p.white.x), static_cast<float>(p.white.y)};
  spec.attribute("chromaticities", kChromaticities, c);
}

// The DPX transfer and colorimetric codes (as OpenImageIO spells them) of
// the encodings they name exactly; the others leave them undefined.
void nameDpxCharacteristics(OIIO::ImageSpec& spec, Encoding e) {
  if (primariesOf(e)) spec.attribute("dpx:Transfer", "Linear");
  if (e == Encoding::Rec709Camera) spec.attribute("dpx:Transfer", "ITU-R 709-4");
  if (e == Encoding::LinearRec709 || e == Encoding::Rec709Camera) spec.attribute("dpx:Colorimetric", "ITU-R 709-4");
}

// Colorimetric codes that name no gamut: the format's "user defined" (what
// OpenImageIO writes when it is not told one), unspecified video, none.
bool namesNoGamut(const std::string& colorimetric) {
  return colorimetric == "User defined" || colorimetric == "Unspecified video" || colorimetric == "Undefined" ||
         colorimetric.empty();
}

// A DPX header without an interop ID: its transfer says whether its
// samples are display values, as the format's convention has them. Linear
// light in a gamut it does not name is taken as Rec.709, as an OpenEXR
// file without chromaticities is: what OpenImageIO writes from such a file.
void readDpxTransfer(const OIIO::ImageSpec& spec, FileColour& file) {
  const std::string transfer = spec.get_string_attribute("dpx:Transfer");
  const std::string colorimetric = spec.get_string_attribute("dpx:Colorimetric");
  const std::string says = "its header gives its transfer as \"" + transfer + "\"";
  const std::string where = "transfer \"" + transfer + "\", colorimetric \"" + colorimetric + "\"";
  if (transfer == "Printing density" || transfer == "Logarithmic") {
    file.namesNone = says + ", a log encoding it does not name";
  } else if (transfer == "Linear" && (colorimetric == "ITU-R 709-4" || colorimetric == "SMPTE 274M")) {
    // SMPTE 274M (HD video) has Rec.709's primaries and white.
    file.named = Encoding::LinearRec709;
    file.namedWhere = where;
  } else if (transfer == "Linear" && namesNoGamut(colorimetric)) {
    file.named = Encoding::LinearRec709;
    file.namedWhere = where + ", no gamut named: Rec.709, as in an EXR without chromaticities";
  } else if (transfer == "Linear") {
    file.namesNone =
        says + " and its colorimetric as \"" + colorimetric + "\", linear light in a gamut this host does not know";
  }
}

}  // namespace

void nameEncoding(OIIO::ImageSpec& spec, const std::string& format, Encoding e) {
  const std::string& id = interopId(e);
  spec.attribute("oiio:ColorSpace", id);
  spec.attribute(idAttribute(format), id);
  const std::optional<RgbPrimaries> gamut = primariesOf(e);
  if (format == "openexr" && gamut) nameChromaticities(spec, *gamut);
  if (format == "dpx") nameDpxCharacteristics(spec, e);
}

void readHeaderColour(const OIIO::ImageSpec& spec, const std::string& format, FileColour& file) {
  if (const OIIO::ParamValue* c = spec.find_attribute("chromaticities", kChromaticities)) {
    const float* v = static_cast<const float*>(c->data());
    file.chromaticities = RgbPrimaries{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
  }
  for (const char* attribute : kIdAttributes) {
    const std::string id = spec.get_string_attribute(attribute);
    if (const std::optional<Encoding> e = encodingWithInteropId(id)) {
      file.named = e;
      file.namedWhere = std::string(attribute) + " " + id;
      return;
    }
  }
  // The one of them that is there only to name a colour space.
  const std::string id = spec.get_string_attribute("colorInteropID");
  if (!id.empty()) {
    file.namesNone = "its header names its colour space \"" + id + "\" (colorInteropID), which this host does not know";
    return;
  }
  if (format == "dpx") readDpxTransfer(spec, file);
}

}  // namespace ofxhost
