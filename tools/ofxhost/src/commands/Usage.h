#pragma once
// Usage errors: what the command line asks that cannot be done as asked
// (exit status 2), including the names it gives that the bundle's plug-in
// turns out not to have.
#include <string>

#include "ofxhost/ofxhost.h"

namespace ofxhost::cli {

struct UsageError {
  std::string what;
};

// The plug-in --plugin names (`asked`; empty: the first). A text that is
// neither an identifier the bundle has nor ID:MAJOR[.MINOR] is a usage error;
// an identifier or version the bundle lacks is not (it throws Error).
Plugin& pluginAsked(Bundle& bundle, const std::string& asked);

// --plugin's identifier; an empty one is a usage error.
const std::string& pluginOption(const std::string& identifier);

// An option's file name; an empty one is a usage error.
const std::string& fileName(const std::string& option, const std::string& file);

}  // namespace ofxhost::cli
