#include "ofxhost/Error.h"

#include <string_view>

#include "ofxGPURender.h"
#include "ofxImageEffect.h"

namespace ofxhost {

namespace {
constexpr std::string_view kLead = "ofxhost: ";
}  // namespace

std::string onOneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string withoutLead(const std::string& text) {
  return text.compare(0, kLead.size(), kLead) == 0 ? text.substr(kLead.size()) : text;
}

// The CLI promises one line per error, whatever a plug-in put in a string.
Error::Error(const std::string& message) : std::runtime_error(onOneLine(std::string(kLead) + withoutLead(message))) {}

std::string statusName(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    case kOfxStatGPUOutOfMemory: return "kOfxStatGPUOutOfMemory";
    case kOfxStatGPURenderFailed: return "kOfxStatGPURenderFailed";
    default: return "OfxStatus(" + std::to_string(status) + ")";
  }
}

Error actionFailed(const std::string& action, OfxStatus status) {
  return Error(action + " failed: " + statusName(status));
}

}  // namespace ofxhost
