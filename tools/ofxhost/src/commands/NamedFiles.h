#pragma once
// The files one file option of `ofxhost render` names, by their real paths:
// an output's at the frames it is written, an input's at every frame (a
// plug-in may read any frame of a numbered input).
#include <filesystem>
#include <optional>
#include <string>

#include "ofxhost/Sequence.h"

namespace ofxhost::cli {

struct NamedFile {
  std::string option;  // "-o", "--png", "-i", ...
  std::string file;    // as given, frame field and all
  std::string clip;    // an input's clip when -i names one
  std::string shown() const { return option + " " + (clip.empty() ? "" : clip + "=") + file; }
};

// The real path of the file `path` names, there or not: every link
// followed, the last name's too when it leads to a file not made yet.
std::filesystem::path realPath(const std::filesystem::path& path);

class NamedFiles {
 public:
  // `written`: an output's frames; none for an input.
  NamedFiles(const NamedFile& named, const std::optional<FrameRange>& written);

  const NamedFile& named() const { return named_; }
  bool output() const { return written_.has_value(); }
  bool numbered() const { return pattern_.numbered(); }
  // Found by listing their folder (a numbered input, or an output of
  // several frames), else by the one name at onlyFrame().
  bool listed() const { return numbered() && (!output() || count() > 1); }
  long onlyFrame() const { return output() ? written_->first : 0; }
  // The real path of the folder listed, with a '/' at its end.
  const std::string& folder() const { return folder_; }
  // Whether the field sits in the last name, so that a name listed in
  // folder() that is no link is its own real path.
  bool fieldInLastName() const { return given(0).find('/', shared_) == std::string::npos; }

  // The frames written, by index, for an output.
  std::size_t count() const { return written_->count(); }
  long frame(std::size_t k) const { return written_->first + static_cast<long>(k) * written_->step; }

  // A frame's name as given, and below the real path of its folder.
  std::string given(long frame) const { return pattern_.at(frame); }
  std::string realName(long frame) const { return folder_ + given(frame).substr(shared_); }

  // The frame (one written, for an output) whose name an entry of
  // folder() is.
  std::optional<long> frameListedAs(const std::string& entry) const;
  // The frame written whose real name is `real`, for an output; none for
  // an input, whose names matter only where files are.
  std::optional<long> frameNamed(const std::string& real) const;

  // Whether the text around the two frame fields leaves room for one name:
  // realName() of some frame of each alike.
  bool maySharePattern(const NamedFiles& o) const;

 private:
  bool covers(long frame) const;

  NamedFile named_;
  FramePattern pattern_;
  std::optional<FrameRange> written_;
  std::string folder_;      // with a '/' at its end
  std::size_t shared_ = 0;  // characters of the given names that name the folder
  std::string head_, tail_;
};

}  // namespace ofxhost::cli
