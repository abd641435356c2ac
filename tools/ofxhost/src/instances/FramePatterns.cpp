// Frame patterns in file names and frame ranges.
#include "ofxhost/Sequence.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ofxhost/Error.h"

namespace ofxhost {

// Text before the frame field goes to the prefix and text after it to the suffix. A run of '#'
// sets the width to its length, so "img.####.exr" gives width 4. A plain %d gives width 0 and %0Nd
// gives N. A second field throws.
FramePattern FramePattern::parse(const std::string& text) {
  FramePattern p;
  std::string* part = &p.prefix_;
  auto field = [&](int width) {
    if (p.numbered_) throw Error("\"" + text + "\" has more than one frame field");
    p.numbered_ = true;
    p.width_ = width;
    part = &p.suffix_;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') {
      std::size_t run = text.find_first_not_of('#', i);
      if (run == std::string::npos) run = text.size();
      field(static_cast<int>(run - i));
      // The loop's ++i then lands on the first character after the run.
      i = run - 1;
    } else if (c == '%') {
      if (i + 1 < text.size() && text[i + 1] == '%') {
        *part += '%';
        ++i;
        continue;
      }
      // %d, or %0Nd for N zero-padded digits.
      std::size_t j = i + 1;
      int width = 0;
      if (j < text.size() && text[j] == '0') {
        std::size_t digits = text.find_first_not_of("0123456789", j + 1);
        // At most two digits may follow the 0, so "%04d" and "%012d" pass. "%0d" and "%0123d" push
        // j past the end, so the check below throws.
        if (digits == std::string::npos || digits == j + 1 || digits - j > 3) j = text.size();
        else {
          width = std::atoi(text.substr(j + 1, digits - j - 1).c_str());
          j = digits;
        }
      }
      if (j >= text.size() || text[j] != 'd') {
        throw Error("\"" + text + "\" has a '%' that is not a frame field (%d, %04d) or %%");
      }
      field(width);
      i = j;
    } else {
      *part += c;
    }
  }
  // The loop turned "%%" into one '%', so a name with no field is restored verbatim.
  if (!p.numbered_) p.prefix_ = text;  // "%%" stays as written in a name without a frame
  return p;
}

std::string FramePattern::at(long frame) const {
  if (!numbered_) return prefix_;
  char digits[32];
  // Width 4 and frame 7 give "0007", while width 0 gives "7" with no padding.
  std::snprintf(digits, sizeof digits, "%0*ld", width_, frame);
  return prefix_ + digits + suffix_;
}

std::string FramePattern::folder() const {
  const std::size_t slash = prefix_.rfind('/');
  return slash == std::string::npos ? "" : prefix_.substr(0, slash + 1);
}

// The entry must be strictly longer than lead plus tail, so at least one digit sits between them.
std::optional<long> FramePattern::frameListedAs(const std::string& entry) const {
  if (!numbered_) return std::nullopt;
  // The field may sit in a folder's name ("r####/x.exr"): the entry is that
  // folder's, and only the text up to its end is compared.
  const std::string lead = prefix_.substr(folder().size());
  const std::string tail = suffix_.substr(0, suffix_.find('/'));
  if (entry.size() <= lead.size() + tail.size() || entry.compare(0, lead.size(), lead) != 0 ||
      entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0) {
    return std::nullopt;
  }
  const std::string digits = entry.substr(lead.size(), entry.size() - lead.size() - tail.size());
  errno = 0;
  char* stop = nullptr;
  const long frame = std::strtol(digits.c_str(), &stop, 10);
  char canonical[32];
  std::snprintf(canonical, sizeof canonical, "%0*ld", width_, frame);
  // The digits must be exactly what at() would write. With width 4, "0007" gives 7 but "007",
  // "00007" and "+007" give nothing; with width 0, "07" is rejected.
  if (*stop != '\0' || errno == ERANGE || digits != canonical) return std::nullopt;
  return frame;
}

std::optional<std::pair<long, long>> FramePattern::framesOnDisk() const {
  namespace fs = std::filesystem;
  if (!numbered_) return std::nullopt;
  const std::string listed = folder().empty() ? "." : folder();
  std::optional<std::pair<long, long>> range;
  std::error_code ec;
  // A listing error, such as a missing folder, ends the scan quietly and leaves whatever range was
  // found so far.
  for (fs::directory_iterator it(listed, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<long> frame = frameListedAs(it->path().filename().string());
    if (!frame || !fs::exists(at(*frame), ec)) continue;
    // Only the lowest and highest frames found are kept; gaps between them are not checked.
    range = range ? std::make_pair(std::min(range->first, *frame), std::max(range->second, *frame))
                  : std::make_pair(*frame, *frame);
  }
  return range;
}

std::vector<long> FrameRange::frames() const {
  std::vector<long> out;
  // With 1-10:4 this yields 1, 5 and 9.
  for (long f = first; f <= last; f += step) out.push_back(f);
  return out;
}

// "10-20:5" gives first 10, last 20 and step 5. Without ":STEP" the step stays at FrameRange's own
// value.
FrameRange parseFrameRange(const std::string& text) {
  const Error bad("--frames needs FIRST, FIRST-LAST or FIRST-LAST:STEP, whole numbers of at most " +
                  std::to_string(kHighestFrameNumber) + " with FIRST <= LAST and STEP >= 1, not \"" + text + "\"");
  std::size_t at = 0;
  auto number = [&](long* out) {
    // Each number must start with a digit, so signs and spaces are rejected before strtol could
    // accept them.
    if (at >= text.size() || text[at] < '0' || text[at] > '9') throw bad;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str() + at, &end, 10);
    if (errno == ERANGE || v > kHighestFrameNumber) throw bad;
    at = static_cast<std::size_t>(end - text.c_str());
    *out = v;
  };
  FrameRange r;
  number(&r.first);
  r.last = r.first;
  if (at < text.size() && text[at] == '-') {
    ++at;
    number(&r.last);
    if (at < text.size() && text[at] == ':') {
      ++at;
      number(&r.step);
    }
  }
  // Trailing text such as "5x", a reversed range like "9-3", or a zero step all throw the same
  // message.
  if (at != text.size() || r.last < r.first || r.step < 1) throw bad;
  return r;
}

}  // namespace ofxhost
