#include "SharedOutputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "Usage.h"

namespace ofxhost::cli {

namespace fs = std::filesystem;

namespace {

using Inode = std::pair<dev_t, ino_t>;

// A file already there under the name one option gives at one frame.
struct Found {
  std::size_t set;  // index of the option's NamedFiles
  long frame;
  std::string real;            // its real path
  std::optional<Inode> inode;  // when the name leads to a file
};

// The name `set` gives at `frame`, when there is something there: a name
// found in its folder's listing (the field in a folder's name, that
// folder) is kept even when the file is not, as its folder may be a link.
std::optional<Found> foundAt(const std::vector<NamedFiles>& sets, std::size_t set, long frame, bool listed) {
  const NamedFiles& s = sets[set];
  const std::string given = s.given(frame);
  struct stat st {};
  const bool there = ::lstat(given.c_str(), &st) == 0;
  if (!there && !listed) return std::nullopt;
  Found found{set, frame, "", std::nullopt};
  const bool link = there && S_ISLNK(st.st_mode);
  // A name in the real folder that is no link is its own real path.
  found.real = there && !link && s.fieldInLastName() ? s.realName(frame) : realPath(given).string();
  if (there && (!link || ::stat(given.c_str(), &st) == 0)) found.inode = Inode{st.st_dev, st.st_ino};
  return found;
}

// What is there under the names every option gives, in option and frame
// order: one listing of each folder a numbered name is found in.
std::vector<Found> foundFiles(const std::vector<NamedFiles>& sets) {
  std::vector<Found> found;
  std::map<std::string, std::vector<std::size_t>> listedIn;  // folder, the sets listed there
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (sets[i].listed()) {
      listedIn[sets[i].folder()].push_back(i);
    } else if (auto f = foundAt(sets, i, sets[i].onlyFrame(), false)) {
      found.push_back(std::move(*f));
    }
  }
  for (const auto& [folder, listed] : listedIn) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      for (std::size_t i : listed) {
        const std::optional<long> frame = sets[i].frameListedAs(entry);
        if (!frame) continue;
        if (auto f = foundAt(sets, i, *frame, true)) found.push_back(std::move(*f));
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return std::tie(a.set, a.frame) < std::tie(b.set, b.frame); });
  return found;
}

// One file named twice: by option `set` at `frame` and by `otherSet` at
// `otherFrame`.
struct Twice {
  std::size_t set;
  long frame;
  std::size_t otherSet;
  long otherFrame;
};

// Where the two names meet, as the refusal says it: nothing for two names
// without frame fields, the frame (of an output's) and the name where they
// meet at one, else each name.
std::string meeting(const NamedFiles& a, long fa, const NamedFiles& b, long fb) {
  if (!a.numbered() && !b.numbered()) return "";
  auto shownFrame = [](const NamedFiles& s, long f) {
    return s.output() && s.numbered() ? std::optional<long>(f) : std::nullopt;
  };
  const std::optional<long> frameA = shownFrame(a, fa), frameB = shownFrame(b, fb);
  const bool oneFrame = !frameA || !frameB || *frameA == *frameB;
  if (oneFrame && (a.given(fa) == b.given(fb) || (a.output() && b.output()))) {
    const std::optional<long> at = frameA ? frameA : frameB;
    return (at ? " at frame " + std::to_string(*at) : "") + " (" + a.given(fa) + ")";
  }
  auto place = [](const NamedFiles& s, long f, std::optional<long> shown) {
    return s.given(f) + (shown ? " at frame " + std::to_string(*shown) : "");
  };
  return ", " + place(a, fa, frameA) + " and " + place(b, fb, frameB);
}

[[noreturn]] void refuse(const std::vector<NamedFiles>& sets, Twice t) {
  if (std::tie(t.otherSet, t.otherFrame) < std::tie(t.set, t.frame)) {
    t = Twice{t.otherSet, t.otherFrame, t.set, t.frame};
  }
  const NamedFiles &a = sets[t.set], &b = sets[t.otherSet];
  const std::string where = meeting(a, t.frame, b, t.otherFrame);
  if (t.set == t.otherSet) {
    throw UsageError{a.named().shown() + " names one file at two frames" + where +
                     ": give each frame a file of its own"};
  }
  const std::string both = a.named().shown() + " and " + b.named().shown() + " name one file" + where;
  if (!b.output()) {
    throw UsageError{both + ": an output may not replace a file the render reads; give it a file of its own"};
  }
  throw UsageError{both + ": give each output a file of its own"};
}

// Whether one file may be named so: by inputs only, or by an output and
// the one file of an input, read whole before the one frame rendered is
// written.
bool mayShare(const std::vector<NamedFiles>& sets, const Twice& t, bool oneFrame) {
  const NamedFiles &a = sets[t.set], &b = sets[t.otherSet];
  if (t.set == t.otherSet && t.frame == t.otherFrame) return true;
  if (!a.output() && !b.output()) return true;
  const NamedFiles& input = a.output() ? b : a;
  return oneFrame && !input.output() && !input.numbered();
}

// The first frames (by index) at which two outputs name one file by their
// real names: both walked in their order, as two sorted lists are merged.
// Frame after frame the names come in (length, text) order: a name with
// more digits is longer, and of as many digits a later frame's sorts after.
std::optional<std::pair<std::size_t, std::size_t>> firstSharedName(const NamedFiles& a, const NamedFiles& b) {
  if (!a.maySharePattern(b)) return std::nullopt;
  std::size_t i = 0, j = 0;
  std::string x = a.realName(a.frame(0)), y = b.realName(b.frame(0));
  while (x != y) {
    if (x.size() != y.size() ? x.size() < y.size() : x < y) {
      if (++i == a.count()) return std::nullopt;
      x = a.realName(a.frame(i));
    } else {
      if (++j == b.count()) return std::nullopt;
      y = b.realName(b.frame(j));
    }
  }
  return std::make_pair(i, j);
}

// Two outputs whose names meet, files there or not.
void refuseSharedNames(const std::vector<NamedFiles>& sets) {
  for (std::size_t a = 0; a < sets.size() && sets[a].output(); ++a) {
    for (std::size_t b = a + 1; b < sets.size() && sets[b].output(); ++b) {
      if (const auto shared = firstSharedName(sets[a], sets[b])) {
        refuse(sets, Twice{a, sets[a].frame(shared->first), b, sets[b].frame(shared->second)});
      }
    }
  }
}

// A file there that leads to an output's name: a link to it, or a name
// through a linked folder.
void refuseLinksToOutputs(const std::vector<NamedFiles>& sets, const std::vector<Found>& found, bool oneFrame) {
  for (const Found& f : found) {
    for (std::size_t s = 0; s < sets.size(); ++s) {
      const std::optional<long> frame = sets[s].frameNamed(f.real);
      if (!frame) continue;
      const Twice t{f.set, f.frame, s, *frame};
      if (!mayShare(sets, t, oneFrame)) refuse(sets, t);
    }
  }
}

// What decides whether a file there may be named again: an output, an
// input with a frame field, or one without.
int kindOf(const NamedFiles& s) { return s.output() ? 0 : s.numbered() ? 1 : 2; }

// Files there that are one: by their real paths (two links to a third
// file), or by device and inode (hard links). Of each kind one name a file
// is kept: two outputs never share one, and whether an output may share
// with an input depends on the input's kind alone, so a sequence of hard
// links to one frame costs no more than one file.
void refuseOneFileTwice(const std::vector<NamedFiles>& sets, const std::vector<Found>& found, bool oneFrame) {
  std::unordered_map<std::string, std::vector<std::size_t>> byPath;
  std::map<Inode, std::vector<std::size_t>> byInode;
  auto meet = [&](std::vector<std::size_t>& earlier, std::size_t i) {
    const Found& f = found[i];
    bool kindKept = false;
    for (std::size_t e : earlier) {
      const Twice t{found[e].set, found[e].frame, f.set, f.frame};
      if (!mayShare(sets, t, oneFrame)) refuse(sets, t);
      kindKept = kindKept || kindOf(sets[found[e].set]) == kindOf(sets[f.set]);
    }
    if (!kindKept) earlier.push_back(i);
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    meet(byPath[found[i].real], i);
    if (found[i].inode) meet(byInode[*found[i].inode], i);
  }
}

}  // namespace

void refuseSharedFiles(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                       const std::optional<FrameRange>& frames) {
  const FrameRange written = frames.value_or(FrameRange{});
  const bool oneFrame = written.count() == 1;
  std::vector<NamedFiles> sets;
  for (const NamedFile& o : outputs) sets.emplace_back(o, written);
  for (const NamedFile& i : inputs) sets.emplace_back(i, std::nullopt);
  refuseSharedNames(sets);
  const std::vector<Found> found = foundFiles(sets);
  refuseLinksToOutputs(sets, found, oneFrame);
  refuseOneFileTwice(sets, found, oneFrame);
}

}  // namespace ofxhost::cli
