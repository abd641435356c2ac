#pragma once
// A fake `zenity` put first on PATH: each run records its arguments
// (call<N>.args, each argument followed by a NUL byte, so line breaks inside
// an argument survive) and answers with the exit status and standard output
// the test prepared for that run (answer<N>.code, answer<N>.out); a run
// without a prepared answer exits 1, as zenity does when cancelled.
// The object also sets DISPLAY, so the dialogs believe there is a screen,
// and restores PATH, DISPLAY and WAYLAND_DISPLAY when it goes.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "SavedVariable.h"

namespace sorvelane_test {

class FakeZenity {
public:
  explicit FakeZenity(const std::filesystem::path& folder) : folder_(folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder_ / "bin");
    const fs::path script = folder_ / "bin" / "zenity";
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n"
             "dir='" << folder_.string() << "'\n"
             "n=$(cat \"$dir/count\" 2>/dev/null || echo 0)\n"
             "n=$((n + 1))\n"
             "echo \"$n\" > \"$dir/count\"\n"
             ": > \"$dir/call$n.args\"\n"
             "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$dir/call$n.args\"; done\n"
             "[ -f \"$dir/answer$n.out\" ] && cat \"$dir/answer$n.out\"\n"
             "code=1\n"
             "[ -f \"$dir/answer$n.code\" ] && code=$(cat \"$dir/answer$n.code\")\n"
             "exit \"$code\"\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", ((folder_ / "bin").string() + ":" + path_.value().value_or("/usr/bin:/bin")).c_str(), 1);
    setenv("DISPLAY", ":fake", 1);
    unsetenv("WAYLAND_DISPLAY");
  }

  // The answer of the n-th run (counting from 1).
  void answer(int run, int exitCode, const std::string& output = "") {
    std::ofstream(folder_ / ("answer" + std::to_string(run) + ".code")) << exitCode;
    std::ofstream(folder_ / ("answer" + std::to_string(run) + ".out"), std::ios::binary) << output;
  }
  int runs() const {
    std::ifstream in(folder_ / "count");
    int count = 0;
    in >> count;
    return count;
  }
  // The arguments of the n-th run.
  std::vector<std::string> args(int run) const {
    std::ifstream in(folder_ / ("call" + std::to_string(run) + ".args"), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end = all.find('\0'); end != std::string::npos; end = all.find('\0', start)) {
      result.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }
  // The value of "--name=value" in the n-th run, or nothing.
  std::optional<std::string> option(int run, const std::string& name) const {
    const std::string prefix = "--" + name + "=";
    for (const std::string& arg : args(run))
      if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
    return std::nullopt;
  }

private:
  std::filesystem::path folder_;
  SavedVariable path_{"PATH"};
  SavedVariable display_{"DISPLAY"};
  SavedVariable wayland_{"WAYLAND_DISPLAY"};
};

} // namespace sorvelane_test
