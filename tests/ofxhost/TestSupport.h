#pragma once
// Helpers shared by the ofxhost tests.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellQuote.h"
#include "TemporaryFolder.h"
#include "ofxhost/ofxhost.h"

namespace ofxhost::test {

inline const std::string kBundle = OFXHOST_TEST_BUNDLE;
inline const std::string kBasic = "org.sorvelane.test.Basic";
inline const std::string kProbe = "org.sorvelane.test.Probe";
inline const std::string kFailing = "org.sorvelane.test.Failing";
inline const std::string kOtherApi = "org.sorvelane.test.OtherApi";
inline const std::string kRender = "org.sorvelane.test.Render";
inline const std::string kCpu = "org.sorvelane.test.Cpu";
inline const std::string kByte = "org.sorvelane.test.Byte";
inline const std::string kIdentity = "org.sorvelane.test.Identity";
inline const std::string kTwoClips = "org.sorvelane.test.TwoClips";
inline const std::string kCudaNoStream = "org.sorvelane.test.CudaNoStream";
inline const std::string kTransition = "org.sorvelane.test.Transition";
inline const std::string kGenerator = "org.sorvelane.test.Generator";
inline const std::string kRetimer = "org.sorvelane.test.Retimer";
inline const std::string kTimeIdentity = "org.sorvelane.test.TimeIdentity";
inline const std::string kPaint = "org.sorvelane.test.Paint";
inline const std::string kInputs = "org.sorvelane.test.Inputs";
inline const std::string kGpuOnly = "org.sorvelane.test.GpuOnly";
inline const std::string kCudaAndCpu = "org.sorvelane.test.CudaAndCpu";
inline const std::string kMerge = "org.sorvelane.test.Merge";
inline const std::string kVersioned = "org.sorvelane.test.Versioned";
inline const std::string kAverage = "org.sorvelane.test.Average";
inline const std::string kPreferences = "org.sorvelane.test.Preferences";
inline const std::string kPrevious = "org.sorvelane.test.Previous";
inline const std::string kAppend = "org.sorvelane.test.Append";

// Keeps the test binary mapped on its own (so its records outlive a Bundle)
// and reads what the test plug-ins recorded.
class PluginRecords {
 public:
  PluginRecords() {
    handle_ = dlopen(OFXHOST_TEST_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    probe_ = reinterpret_cast<int (*)(const char*)>(dlsym(handle_, "TestPluginProbe"));
    log_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "TestPluginLog"));
    reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "TestPluginReset"));
    reset();
  }
  ~PluginRecords() { dlclose(handle_); }
  PluginRecords(const PluginRecords&) = delete;
  PluginRecords& operator=(const PluginRecords&) = delete;

  int probe(const std::string& name) const { return probe_(name.c_str()); }
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::istringstream in(log_());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void reset() { reset_(); }

 private:
  void* handle_ = nullptr;
  int (*probe_)(const char*) = nullptr;
  const char* (*log_)() = nullptr;
  void (*reset_)() = nullptr;
};

// A folder of its own for a test in the build's scratch folder, named after
// the test, removed afterwards.
class Scratch {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  static std::filesystem::path parent() {
    std::filesystem::create_directories(OFXHOST_SCRATCH);
    return OFXHOST_SCRATCH;
  }
  static std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
  }

  sorvelane_test::TemporaryFolder folder_{testName(), parent()};
};

// A parameterised test's case name made of any text: every character that
// is not a letter or a digit becomes '_'.
inline std::string caseName(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// Fetches a suite the way a plug-in does.
template <typename Suite>
const Suite* fetch(Host& host, const char* name, int version) {
  return static_cast<const Suite*>(host.ofxHost()->fetchSuite(host.ofxHost()->host, name, version));
}

// Running the ofxhost command.
struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string quote(const std::string& s) { return sorvelane_test::shellQuoted(s); }

// Runs the command in `cwd` (the scratch folder unless given); its stdout and
// stderr land in the scratch folder. `shellPrefix` ("ulimit -f 8 && ") runs
// in the same shell just before it.
inline CliRun run(const Scratch& scratch, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd = {}, const std::string& shellPrefix = {}) {
  std::string cmd =
      "cd " + quote((cwd.empty() ? scratch.path() : cwd).string()) + " && " + shellPrefix + quote(OFXHOST_EXE);
  for (const auto& a : args) cmd += " " + quote(a);
  auto out = scratch.path() / "stdout", err = scratch.path() / "stderr";
  cmd += " >" + quote(out.string()) + " 2>" + quote(err.string());
  int status = std::system(cmd.c_str());
  CliRun r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

}  // namespace ofxhost::test
