#pragma once
// Writing a file so that it is either complete or not there: the bytes go to
// a temporary file in the target's folder, which is renamed over the target
// only after every write, the fsync and the close succeeded.
#include <cstddef>
#include <string>

namespace ofxhost {

// A target that is a symbolic link is written through: the file the link
// leads to (through any chain of links) is the one replaced, from a
// temporary file in its folder, and the link stays. Any failure removes the
// temporary file, leaves `target` as it was and throws Error naming
// `target`. A target (or the file it links to) that exists but is not a
// regular file (a folder, a device) is refused before anything is written.
void replaceFile(const std::string& target, const unsigned char* bytes, std::size_t size);

}  // namespace ofxhost
