#pragma once
// Two outputs that name one file would leave only what was written last
// there: such a command line is refused before anything renders.
#include <optional>
#include <string>
#include <vector>

#include "ofxhost/Sequence.h"

namespace ofxhost::cli {

struct NamedOutput {
  std::string option;  // "-o", "--png", ...
  std::string file;    // as given, frame field and all
};

// Throws UsageError naming the first two outputs that name one file. For
// one frame (no `frames`, or a range of one) that is one file once links are
// followed: one that exists by its device and inode, so hard links count,
// one not there yet by its folder's real path and its name. For several,
// one name at some frame of the range for each, their folders' links
// followed.
void refuseSharedOutputs(const std::vector<NamedOutput>& outputs, const std::optional<FrameRange>& frames);

}  // namespace ofxhost::cli
