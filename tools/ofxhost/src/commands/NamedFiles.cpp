#include "NamedFiles.h"

#include <algorithm>

namespace ofxhost::cli {

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The real path of a folder as given ("" for the current one), with a '/'
// at its end.
std::string realFolder(const std::string& given) {
  std::string real = realPath(given.empty() ? "." : given.size() == 1 ? given : given.substr(0, given.size() - 1));
  if (real.back() != '/') real += '/';
  return real;
}

}  // namespace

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

NamedFiles::NamedFiles(const NamedFile& named, const std::optional<FrameRange>& written)
    : named_(named), pattern_(FramePattern::parse(named.file)), written_(written) {
  shared_ = pattern_.folder().size();
  folder_ = realFolder(pattern_.folder());
  // What every real name starts and ends with: the text after the field,
  // and before it short of the zeros frame 0 is padded with (frames 0 and
  // 1 part at the field's last digit).
  const std::string zero = given(0), one = given(1);
  const std::size_t differ =
      static_cast<std::size_t>(std::mismatch(zero.begin(), zero.end(), one.begin()).first - zero.begin());
  head_ = folder_ + zero.substr(shared_, differ - shared_);
  while (head_.back() == '0') head_.pop_back();
  tail_ = differ < zero.size() ? zero.substr(differ + 1) : "";
}

bool NamedFiles::covers(long frame) const {
  if (!written_) return true;
  if (!numbered()) return frame == written_->first;
  return frame >= written_->first && frame <= written_->last && (frame - written_->first) % written_->step == 0;
}

std::optional<long> NamedFiles::frameListedAs(const std::string& entry) const {
  const std::optional<long> frame = pattern_.frameListedAs(entry);
  return frame && covers(*frame) ? frame : std::nullopt;
}

std::optional<long> NamedFiles::frameNamed(const std::string& real) const {
  if (!output() || !startsWith(real, folder_)) return std::nullopt;
  if (!numbered()) return real == realName(onlyFrame()) ? std::optional<long>(onlyFrame()) : std::nullopt;
  const std::string inFolder = real.substr(folder_.size());
  const std::optional<long> frame = frameListedAs(inFolder.substr(0, inFolder.find('/')));
  return frame && realName(*frame) == real ? frame : std::nullopt;
}

bool NamedFiles::maySharePattern(const NamedFiles& o) const {
  return (startsWith(head_, o.head_) || startsWith(o.head_, head_)) &&
         (endsWith(tail_, o.tail_) || endsWith(o.tail_, tail_));
}

}  // namespace ofxhost::cli
