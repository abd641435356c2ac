#include "SharedOutputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "Usage.h"

namespace ofxhost::cli {

namespace fs = std::filesystem;

namespace {

// The real path of the file `path` names, there or not: every link
// followed, the last name's too when it leads to a file not made yet.
fs::path realPath(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const fs::path real = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : real;
}

// One file as the system knows it: its real path and, when it exists, its
// device and inode, which all its names share.
struct FileIdentity {
  fs::path path;
  std::optional<std::pair<dev_t, ino_t>> inode;

  explicit FileIdentity(const std::string& name) : path(realPath(name)) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) inode = std::make_pair(st.st_dev, st.st_ino);
  }
  bool operator==(const FileIdentity& o) const { return path == o.path || (inode && inode == o.inode); }
};

std::string both(const NamedOutput& a, const NamedOutput& b) {
  return a.option + " " + a.file + " and " + b.option + " " + b.file + " name one file";
}

const char* const kGiveEachItsOwn = ": give each output a file of its own";

void refuseSharedFiles(const std::vector<NamedOutput>& outputs, long frame) {
  std::vector<FileIdentity> files;
  for (const NamedOutput& o : outputs) files.emplace_back(FramePattern::parse(o.file).at(frame));
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      if (files[a] == files[b]) throw UsageError{both(outputs[a], outputs[b]) + kGiveEachItsOwn};
    }
  }
}

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names a numbered output gives the frames of a range, each below the
// real path of the folder that every frame's file is in.
class FrameNames {
 public:
  FrameNames(const std::string& file, const FrameRange& range) : pattern_(FramePattern::parse(file)), range_(range) {
    // Frames 0 and 1 part at the field's last digit; the folders before it
    // are every frame's.
    const std::string zero = pattern_.at(0), one = pattern_.at(1);
    const auto parting = std::mismatch(zero.begin(), zero.end(), one.begin()).first;
    const std::size_t differ = static_cast<std::size_t>(parting - zero.begin());
    const std::size_t slash = differ == 0 ? std::string::npos : zero.rfind('/', differ - 1);
    shared_ = slash == std::string::npos ? 0 : slash + 1;
    folder_ = realPath(shared_ == 0 ? "." : shared_ == 1 ? "/" : zero.substr(0, shared_ - 1)).string();
    if (folder_.back() != '/') folder_ += '/';
    // What every name starts and ends with: the text after the field, and
    // before it short of the zeros frame 0 is padded with.
    head_ = folder_ + zero.substr(shared_, differ - shared_);
    while (head_.back() == '0') head_.pop_back();
    tail_ = differ < zero.size() ? zero.substr(differ + 1) : "";
  }

  std::size_t count() const { return static_cast<std::size_t>((range_.last - range_.first) / range_.step) + 1; }
  long frame(std::size_t k) const { return range_.first + static_cast<long>(k) * range_.step; }
  // Frame after frame these come in (length, text) order: a name with more
  // digits is longer, and of as many digits a later frame's sorts after.
  std::string name(std::size_t k) const { return folder_ + pattern_.at(frame(k)).substr(shared_); }
  std::string given(std::size_t k) const { return pattern_.at(frame(k)); }
  // Whether the text around the fields leaves room for one name.
  bool maySharePattern(const FrameNames& o) const {
    return (startsWith(head_, o.head_) || startsWith(o.head_, head_)) &&
           (endsWith(tail_, o.tail_) || endsWith(o.tail_, tail_));
  }

 private:
  FramePattern pattern_;
  FrameRange range_;
  std::string folder_;      // with a '/' at its end
  std::size_t shared_ = 0;  // characters of the pattern's names that name the folder
  std::string head_, tail_;
};

// The first frames (by index) at which two outputs name one file: both
// names walked in their order, as two sorted lists are merged.
std::optional<std::pair<std::size_t, std::size_t>> firstSharedName(const FrameNames& a, const FrameNames& b) {
  if (!a.maySharePattern(b)) return std::nullopt;
  std::size_t i = 0, j = 0;
  std::string x = a.name(0), y = b.name(0);
  while (x != y) {
    if (x.size() != y.size() ? x.size() < y.size() : x < y) {
      if (++i == a.count()) return std::nullopt;
      x = a.name(i);
    } else {
      if (++j == b.count()) return std::nullopt;
      y = b.name(j);
    }
  }
  return std::make_pair(i, j);
}

// Where two outputs' names meet: at one frame, or at two.
std::string meeting(const FrameNames& a, std::size_t i, const FrameNames& b, std::size_t j) {
  if (i == j) return " at frame " + std::to_string(a.frame(i)) + " (" + a.given(i) + ")";
  return ", " + a.given(i) + " at frame " + std::to_string(a.frame(i)) + " and " + b.given(j) + " at frame " +
         std::to_string(b.frame(j));
}

void refuseSharedNames(const std::vector<NamedOutput>& outputs, const FrameRange& range) {
  std::vector<FrameNames> names;
  for (const NamedOutput& o : outputs) names.emplace_back(o.file, range);
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      const auto shared = firstSharedName(names[a], names[b]);
      if (!shared) continue;
      throw UsageError{both(outputs[a], outputs[b]) + meeting(names[a], shared->first, names[b], shared->second) +
                       kGiveEachItsOwn};
    }
  }
}

}  // namespace

void refuseSharedOutputs(const std::vector<NamedOutput>& outputs, const std::optional<FrameRange>& frames) {
  if (!frames || frames->first + frames->step > frames->last) {
    refuseSharedFiles(outputs, frames ? frames->first : 0);
  } else {
    refuseSharedNames(outputs, *frames);
  }
}

}  // namespace ofxhost::cli
