#pragma once
// A word for `sh -c`: the text in single quotes, each quote in it closed,
// escaped and reopened, so that no character of a path or value is taken
// as the shell's own.
#include <string>

namespace sorvelane_test {

inline std::string shellQuoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace sorvelane_test
