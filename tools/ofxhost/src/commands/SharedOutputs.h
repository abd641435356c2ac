#pragma once
// An output naming a file that another output writes would leave only what
// was written last there, and one naming a file an input reads could
// replace a frame before it is read (a plug-in may read other frames than
// its own): such a command line is refused before anything renders.
#include <optional>
#include <vector>

#include "NamedFiles.h"
#include "ofxhost/Sequence.h"

namespace ofxhost::cli {

// Throws UsageError naming the first two files found to be one: two
// outputs at any frames of `frames` (or at the one frame rendered without
// it), one output at two frames, or an output and a file of an input's
// (any frame on disk of a numbered one). One file is one name once links
// are followed (of the folders and of the file, to a file not made yet
// too), or one device and inode, so hard links count. What is on disk is
// found by one listing of each output and numbered input's folder, never
// by a look at each frame of the range. An output may replace the one file
// of an input without a frame field only when one frame is rendered, as
// everything is read before the frame is written.
void refuseSharedFiles(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                       const std::optional<FrameRange>& frames);

}  // namespace ofxhost::cli
