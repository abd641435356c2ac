#include "ofxhost/Bundle.h"

#include <dlfcn.h>

#include <filesystem>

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

Plugin& Bundle::plugin(const std::string& identifier) {
  if (plugins_.empty()) throw Error("no plug-in in " + binary_);
  if (identifier.empty()) return *plugins_.front();
  for (auto& p : plugins_) {
    if (p->identifier() == identifier) return *p;
  }
  throw Error("no plug-in " + identifier + " in " + binary_);
}

}  // namespace ofxhost
