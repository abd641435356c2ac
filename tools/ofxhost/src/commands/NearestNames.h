#pragma once
// Suggestions for a name given wrong: the known names nearest to it.
#include <cstddef>
#include <string>
#include <vector>

namespace ofxhost {

// Edits (insertions, deletions, substitutions) between a and b, ignoring case.
std::size_t editDistance(const std::string& a, const std::string& b);

// At most `count` of `names`, nearest to `wanted` first (ties in the order
// given).
std::vector<std::string> nearestNames(const std::string& wanted, const std::vector<std::string>& names,
                                      std::size_t count = 3);

}  // namespace ofxhost
