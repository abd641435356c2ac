// Colour conversions through OpenColorIO's built-in transforms, with
// ACES2065-1 as the meeting point: every encoding is described by its way
// into ACES2065-1, and a conversion is one way in followed by the other's way
// back out. Only the two camera encodings the library does not carry are
// assembled here, from their published curves and primaries.
#include "ofxhost/ColourConversion.h"

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "ofxhost/Error.h"
#include "ofxhost/RgbPrimaries.h"

namespace OCIO = OCIO_NAMESPACE;

namespace ofxhost {

struct ColourConversion::Processor {
  OCIO::ConstCPUProcessorRcPtr cpu;
};

namespace {

OCIO::TransformRcPtr builtin(const char* style, OCIO::TransformDirection direction = OCIO::TRANSFORM_DIR_FORWARD) {
  OCIO::BuiltinTransformRcPtr t = OCIO::BuiltinTransform::Create();
  t->setStyle(style);
  t->setDirection(direction);
  return t;
}

// Camera-linear RGB in a D65 gamut to ACES2065-1: to XYZ by the gamut's
// primaries, then the library's XYZ (D65) to AP0 with Bradford adaptation.
void appendGamutToAces(OCIO::GroupTransformRcPtr& group, const RgbPrimaries& primaries) {
  const Matrix3 m = rgbToXyz(primaries);
  const double m44[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
  OCIO::MatrixTransformRcPtr matrix = OCIO::MatrixTransform::Create();
  matrix->setMatrix(m44);
  group->appendTransform(matrix);
  group->appendTransform(builtin("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD", OCIO::TRANSFORM_DIR_INVERSE));
}

// A camera log curve written as OpenColorIO's log-camera form,
// logSlope * log_base(linSlope * x + linOffset) + logOffset above the break,
// straight below it; decoding is its inverse.
struct LogCurve {
  double base, logSlope, logOffset, linSlope, linOffset, linBreak;
  double linearSlope;  // 0: the library makes the straight part meet the curve smoothly
};

void appendLogDecode(OCIO::GroupTransformRcPtr& group, const LogCurve& c) {
  const double brk[3] = {c.linBreak, c.linBreak, c.linBreak};
  OCIO::LogCameraTransformRcPtr t = OCIO::LogCameraTransform::Create(brk);
  t->setBase(c.base);
  const double logSlope[3] = {c.logSlope, c.logSlope, c.logSlope};
  const double logOffset[3] = {c.logOffset, c.logOffset, c.logOffset};
  const double linSlope[3] = {c.linSlope, c.linSlope, c.linSlope};
  const double linOffset[3] = {c.linOffset, c.linOffset, c.linOffset};
  t->setLogSideSlopeValue(logSlope);
  t->setLogSideOffsetValue(logOffset);
  t->setLinSideSlopeValue(linSlope);
  t->setLinSideOffsetValue(linOffset);
  if (c.linearSlope != 0) {
    const double slope[3] = {c.linearSlope, c.linearSlope, c.linearSlope};
    t->setLinearSlopeValue(slope);
  }
  t->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
  group->appendTransform(t);
}

// ARRI LogC4: (log2(a x + 64) - 6) / 14 * b + c above the point where the
// code value is 0, straight (and smoothly joined) below it.
LogCurve logC4() {
  const double a = (std::exp2(18.0) - 16.0) / 117.45, b = (1023.0 - 95.0) / 1023.0, c = 95.0 / 1023.0;
  const double t = (std::exp2(6.0 - 14.0 * c / b) - 64.0) / a;
  return {2.0, b / 14.0, c - 6.0 * b / 14.0, a, 64.0, t, 0.0};
}

// Blackmagic Film Generation 5: A ln(x + B) + C from x = 0.005 up, D x + E
// below.
LogCurve blackmagicFilm5() {
  const double A = 0.08692876065491224, B = 0.005494072432257808, C = 0.5300133392291939, D = 8.283605932402494;
  return {std::exp(1.0), A, C, 1.0, B, 0.005, D};
}

OCIO::TransformRcPtr sdrVideoView(const char* display) {
  OCIO::GroupTransformRcPtr view = OCIO::GroupTransform::Create();
  view->appendTransform(builtin("ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0"));
  view->appendTransform(builtin(display));
  view->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
  return view;
}

// The way from an encoding into ACES2065-1.
OCIO::TransformRcPtr toAces(Encoding e) {
  OCIO::GroupTransformRcPtr group = OCIO::GroupTransform::Create();
  switch (e) {
    case Encoding::Aces2065:
      break;
    case Encoding::AcesCg:
      group->appendTransform(builtin("ACEScg_to_ACES2065-1"));
      break;
    case Encoding::Rec709Camera: {
      // BT.709: ((v + 0.099) / 1.099)^(1 / 0.45) above the knee, v / 4.5 below.
      OCIO::ExponentWithLinearTransformRcPtr curve = OCIO::ExponentWithLinearTransform::Create();
      const double gamma[4] = {1.0 / 0.45, 1.0 / 0.45, 1.0 / 0.45, 1.0};
      const double offset[4] = {0.099, 0.099, 0.099, 0.0};
      curve->setGamma(gamma);
      curve->setOffset(offset);
      group->appendTransform(curve);
      group->appendTransform(toAces(Encoding::LinearRec709));
      break;
    }
    case Encoding::LinearRec709:
      group->appendTransform(builtin("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD", OCIO::TRANSFORM_DIR_INVERSE));
      group->appendTransform(builtin("ACEScg_to_ACES2065-1"));
      break;
    case Encoding::AcesCct:
      group->appendTransform(builtin("ACEScct_to_ACES2065-1"));
      break;
    case Encoding::LogC3:
      group->appendTransform(builtin("ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"));
      break;
    case Encoding::LogC4:
      appendLogDecode(group, logC4());
      appendGamutToAces(group, kArriWideGamut4);
      break;
    case Encoding::Log3G10:
      group->appendTransform(builtin("RED_LOG3G10-RWG_to_ACES2065-1"));
      break;
    case Encoding::SLog3:
      group->appendTransform(builtin("SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1"));
      break;
    case Encoding::VLog:
      group->appendTransform(builtin("PANASONIC_VLOG-VGAMUT_to_ACES2065-1"));
      break;
    case Encoding::BmdFilm5:
      appendLogDecode(group, blackmagicFilm5());
      appendGamutToAces(group, kBlackmagicWideGamut);
      break;
    case Encoding::SrgbDisplay:
      group->appendTransform(sdrVideoView("DISPLAY - CIE-XYZ-D65_to_sRGB"));
      break;
    case Encoding::Rec709Display:
      group->appendTransform(sdrVideoView("DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"));
      break;
    case Encoding::SrgbRec709:
      // The sRGB display's own encoding undone (to XYZ, D65), then into AP0:
      // no tone scale, so every value comes back exactly.
      group->appendTransform(builtin("DISPLAY - CIE-XYZ-D65_to_sRGB", OCIO::TRANSFORM_DIR_INVERSE));
      group->appendTransform(builtin("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD", OCIO::TRANSFORM_DIR_INVERSE));
      break;
  }
  return group;
}

}  // namespace

ColourConversion::ColourConversion(Encoding from, Encoding to) : from_(from), to_(to) {
  if (identity()) return;
  try {
    OCIO::GroupTransformRcPtr chain = OCIO::GroupTransform::Create();
    chain->appendTransform(toAces(from));
    OCIO::TransformRcPtr out = toAces(to);
    out->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    chain->appendTransform(out);
    OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
    OCIO::ConstProcessorRcPtr processor = config->getProcessor(chain);
    auto p = std::make_shared<Processor>();
    p->cpu = processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_DEFAULT);
    processor_ = std::move(p);
  } catch (const OCIO::Exception& e) {
    throw Error("cannot convert " + encodingLabel(from) + " to " + encodingLabel(to) + ": " + e.what());
  }
}

const ColourConversion& ColourConversion::between(Encoding from, Encoding to) {
  static std::mutex mutex;
  static std::map<std::pair<Encoding, Encoding>, ColourConversion> built;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = built.find({from, to});
  if (found == built.end()) found = built.emplace(std::make_pair(from, to), ColourConversion(from, to)).first;
  return found->second;
}

std::string ColourConversion::text() const { return encodingLabel(from_) + " to " + encodingLabel(to_); }

void ColourConversion::apply(float* rgba, std::size_t pixels) const {
  if (identity() || pixels == 0) return;
  OCIO::PackedImageDesc desc(rgba, static_cast<long>(pixels), 1, 4);
  processor_->cpu->apply(desc);
}

void ColourConversion::apply(RgbaImage& image) const {
  apply(image.pixels.data(), image.pixels.size() / 4);
}

}  // namespace ofxhost
