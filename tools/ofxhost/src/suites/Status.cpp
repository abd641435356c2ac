#include "ofxhost/Error.h"

#include "ofxGPURender.h"
#include "ofxImageEffect.h"

namespace ofxhost {

namespace {
std::string withPrefix(const std::string& message) {
  static const std::string prefix = "ofxhost: ";
  std::string line = message.compare(0, prefix.size(), prefix) == 0 ? message : prefix + message;
  // The CLI promises one line per error, whatever a plug-in put in a string.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}
}  // namespace

Error::Error(const std::string& message) : std::runtime_error(withPrefix(message)) {}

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
