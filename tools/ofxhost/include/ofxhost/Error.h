#pragma once
// Errors and status names shared by the whole host.
#include <stdexcept>
#include <string>

#include "ofxCore.h"

namespace ofxhost {

// Thrown for anything the host cannot carry on with. what() is a single line,
// already prefixed with "ofxhost: ", so the CLI can print it as it is.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message);
};

// `text` with each line end made a space: whatever a plug-in or a library
// puts in a string, the host says it on one line.
std::string onOneLine(std::string text);

// An error's text without its "ofxhost: " lead, to be said as part of
// another message; text without the lead as it is.
std::string withoutLead(const std::string& text);

// "kOfxStatErrValue" for kOfxStatErrValue, "OfxStatus(1234)" for unknown codes.
std::string statusName(OfxStatus status);

// Error for an action the plug-in answered with a failing status.
Error actionFailed(const std::string& action, OfxStatus status);

}  // namespace ofxhost
