#include "ofxhost/Bundle.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "CudaRuntimeMatch.h"
#include "ofxhost/Error.h"

namespace ofxhost {

namespace fs = std::filesystem;

namespace {
constexpr const char* kArchFolder = "Linux-x86-64";
constexpr const char* kBundleSuffix = ".ofx.bundle";

// The optional entry point that OpenFX 1.5 added; our C headers do not declare it.
using SetHostFn = OfxStatus (*)(const OfxHost*);
using CountFn = int (*)();
using GetFn = OfxPlugin* (*)(int);

// Locates the binary inside a bundle folder, or accepts a .ofx file as is.
std::string findBinary(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) throw Error("no such bundle: " + path.string());
  if (fs::is_regular_file(path, ec)) return path.string();
  std::string folder = path.filename().string();
  if (folder.empty()) folder = path.parent_path().filename().string();
  std::string suffix = kBundleSuffix;
  if (folder.size() <= suffix.size() || folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0) {
    throw Error("not a plug-in bundle (expected NAME" + suffix + "): " + path.string());
  }
  std::string stem = folder.substr(0, folder.size() - std::string(".bundle").size());
  fs::path binary = path / "Contents" / kArchFolder / stem;
  if (!fs::is_regular_file(binary, ec)) throw Error("no binary in bundle: expected " + binary.string());
  return binary.string();
}
}  // namespace

std::unique_ptr<Bundle> Bundle::open(const std::string& path, HostOptions options) {
  std::unique_ptr<Bundle> b(new Bundle());
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  b->binary_ = findBinary(absolute);
  b->path_ = fs::is_directory(absolute, ec) ? absolute.lexically_normal().string() : b->binary_;
  if (!b->path_.empty() && b->path_.back() == '/') b->path_.pop_back();

  dlerror();
  // Never unmapped, as in production hosts: code of the binary can still run
  // after the last action (the CUDA stand-in's pool threads free a launch's
  // arguments with the kernel module's code, possibly after the stream has
  // reported the launch done), so unmapping it on dlclose could crash.
  b->library_ = dlopen(b->binary_.c_str(), RTLD_LOCAL | RTLD_NOW | RTLD_NODELETE);
  if (b->library_ == nullptr) {
    const char* why = dlerror();
    throw Error("cannot load " + b->binary_ + ": " + (why ? why : "unknown error"));
  }
  auto count = reinterpret_cast<CountFn>(dlsym(b->library_, "OfxGetNumberOfPlugins"));
  auto get = reinterpret_cast<GetFn>(dlsym(b->library_, "OfxGetPlugin"));
  if (count == nullptr || get == nullptr) {
    throw Error(b->binary_ + " is not an OpenFX plug-in: OfxGetNumberOfPlugins/OfxGetPlugin not exported");
  }
  b->host_ = std::make_unique<Host>(std::move(options));
  if (auto setHost = reinterpret_cast<SetHostFn>(dlsym(b->library_, "OfxSetHost"))) {
    OfxStatus st = setHost(b->host_->ofxHost());
    // kOfxStatFailed is the binary saying it has nothing for this host.
    if (st == kOfxStatFailed) return b;
    if (!succeeded(st)) throw actionFailed("OfxSetHost", st);
  }
  const std::string mismatch = cudaRuntimeMismatch(b->library_, b->binary_);
  int n = count();
  if (n < 0) throw Error("OfxGetNumberOfPlugins returned " + std::to_string(n));
  for (int i = 0; i < n; ++i) {
    OfxPlugin* raw = get(i);
    if (raw == nullptr) throw Error("OfxGetPlugin(" + std::to_string(i) + ") returned null");
    b->plugins_.push_back(std::make_unique<Plugin>(*b->host_, raw, b->path_));
    b->plugins_.back()->setCudaRuntimeMismatch(mismatch);
  }
  return b;
}

Bundle::~Bundle() {
  plugins_.clear();  // destroys instances and unloads first
  if (library_ != nullptr) dlclose(library_);
}

namespace {

// "ID", "ID:MAJOR" or "ID:MAJOR.MINOR"; an identifier that holds a ':' of
// its own is taken whole when the binary has it.
struct PluginChoice {
  std::string identifier;
  std::optional<unsigned> major, minor;
};

std::optional<unsigned> versionNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<unsigned>(std::stoul(digits));
}

PluginChoice parseChoice(const std::string& text, const std::vector<std::unique_ptr<Plugin>>& plugins) {
  const bool whole = std::any_of(plugins.begin(), plugins.end(), [&](const auto& p) { return p->identifier() == text; });
  const std::size_t colon = text.rfind(':');
  if (whole || colon == std::string::npos) return {text, std::nullopt, std::nullopt};
  const std::string version = text.substr(colon + 1);
  const std::size_t dot = version.find('.');
  PluginChoice c{text.substr(0, colon), versionNumber(version.substr(0, dot)), std::nullopt};
  if (dot != std::string::npos) c.minor = versionNumber(version.substr(dot + 1));
  if (!c.major || (dot != std::string::npos && !c.minor)) {
    throw MalformedPluginName("a plug-in is named ID, ID:MAJOR or ID:MAJOR.MINOR, not " + text);
  }
  return c;
}

bool higher(const PluginRecord& a, const PluginRecord& b) {
  return a.versionMajor != b.versionMajor ? a.versionMajor > b.versionMajor : a.versionMinor > b.versionMinor;
}

}  // namespace

Plugin& Bundle::plugin(const std::string& identifier) {
  if (plugins_.empty()) throw Error("no plug-in in " + binary_);
  if (identifier.empty()) return *plugins_.front();
  const PluginChoice wanted = parseChoice(identifier, plugins_);
  Plugin* best = nullptr;
  std::vector<const PluginRecord*> versions;
  for (auto& p : plugins_) {
    const PluginRecord& r = p->record();
    if (r.identifier != wanted.identifier) continue;
    versions.push_back(&r);
    if ((wanted.major && r.versionMajor != *wanted.major) || (wanted.minor && r.versionMinor != *wanted.minor)) continue;
    if (best == nullptr || higher(r, best->record())) best = p.get();
  }
  if (best != nullptr) return *best;
  if (versions.empty()) throw Error("no plug-in " + wanted.identifier + " in " + binary_);
  std::sort(versions.begin(), versions.end(), [](auto* a, auto* b) { return higher(*b, *a); });
  std::string there;
  for (const PluginRecord* r : versions) there += (there.empty() ? "" : ", ") + r->version();
  throw Error("no version " + identifier.substr(wanted.identifier.size() + 1) + " of plug-in " + wanted.identifier +
              " in " + binary_ + " (it has " + there + ")");
}

}  // namespace ofxhost
