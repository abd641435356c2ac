#include "Usage.h"

namespace ofxhost::cli {

Plugin& pluginAsked(Bundle& bundle, const std::string& asked) {
  try {
    return bundle.plugin(asked);
  } catch (const MalformedPluginName& e) {
    throw UsageError{"--plugin: " + withoutLead(e.what())};
  }
}

const std::string& pluginOption(const std::string& identifier) {
  if (identifier.empty()) throw UsageError{"--plugin needs an identifier, not an empty one"};
  return identifier;
}

const std::string& fileName(const std::string& option, const std::string& file) {
  if (file.empty()) throw UsageError{option + " needs a file name, not an empty one"};
  return file;
}

}  // namespace ofxhost::cli
