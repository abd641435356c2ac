#pragma once
// A plug-in bundle on disk: X.ofx.bundle/Contents/Linux-x86-64/X.ofx.
#include <memory>
#include <string>
#include <vector>

#include "ofxhost/Error.h"
#include "ofxhost/Host.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {

// What Bundle::plugin throws for a name that is neither an identifier the
// binary has nor ID:MAJOR or ID:MAJOR.MINOR: the asker's mistake, where a
// well-formed name the binary lacks is the bundle's.
class MalformedPluginName : public Error {
 public:
  using Error::Error;
};

class Bundle {
 public:
  // Loads the binary and reads its plug-in records; throws Error with a
  // one-line message for a missing bundle, a missing binary, a library that
  // will not load or one without the OpenFX entry points. `path` may also
  // name the .ofx binary itself.
  static std::unique_ptr<Bundle> open(const std::string& path, HostOptions options = {});
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  const std::string& path() const { return path_; }
  const std::string& binaryPath() const { return binary_; }
  Host& host() { return *host_; }

  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  // By identifier, "ID", "ID:MAJOR" or "ID:MAJOR.MINOR": of the records of
  // that identifier (of that major version, and minor), the highest
  // version, as hosts pick among the versions a binary holds. An empty one
  // picks the first record. Throws if none fits, naming the versions there
  // are; MalformedPluginName for a name of neither form.
  Plugin& plugin(const std::string& identifier = {});

 private:
  Bundle() = default;
  std::string path_;
  std::string binary_;
  void* library_ = nullptr;
  std::unique_ptr<Host> host_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace ofxhost
