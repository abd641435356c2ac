#include "presets/PresetFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/PathSeparator.h"

namespace ZVK {

namespace {
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

std::string errorText(int error) { return std::strerror(error); }

bool writeAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(count);
  }
  return true;
}

std::atomic<unsigned> temporaryCounter{0};
} // namespace

PresetFileRead readPresetFile(const std::string& path, std::string& text) {
  // Non-blocking open, so a pipe of that name cannot hold the host; it is
  // refused below as not a regular file.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return PresetFileRead::Unreadable;
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return PresetFileRead::Unreadable;
  if (static_cast<std::size_t>(info.st_size) > kMaxPresetFileBytes) return PresetFileRead::TooLarge;
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count > 0) {
      contents.append(buffer, static_cast<size_t>(count));
      // A file that grows while it is read is held to the same limit.
      if (contents.size() > kMaxPresetFileBytes) return PresetFileRead::TooLarge;
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      return PresetFileRead::Unreadable;
    }
  }
  text.swap(contents);
  return PresetFileRead::Read;
}

namespace {
constexpr int kMaxSymlinkHops = 40; // as the kernel allows

// The file a path finally names: symbolic links followed, each relative one
// from its own folder. A link to a file that does not exist yet names that
// file. False after too many links, and for a name or path longer than the
// system takes: no program could open the file by it, and the steps that
// follow, which name the file from its folder, would not stop it.
bool followSymlinks(std::string path, std::string& target) {
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno == ENAMETOOLONG) return false;
    if (!exists || !S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), &link[0], link.size());
    if (length < 0 || static_cast<size_t>(length) >= link.size()) return false;
    link.resize(static_cast<size_t>(length));
    const size_t separator = path.rfind(Platform::kPathSeparator);
    if (link.empty() || link[0] == Platform::kPathSeparator || separator == std::string::npos) path = link;
    else path = path.substr(0, separator + 1) + link;
  }
  errno = ELOOP;
  return false;
}

// The temporary files' names begin with this, which no other program
// chooses, so a user's ".notes.txt.12.3.tmp" is never taken for one.
const char* const kTemporaryPrefix = ".zvkPresetTemp.";
const char* const kTemporarySuffix = ".tmp";

bool isNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// kTemporaryPrefix + the target's name (or its beginning) + "." + process id
// + "." + counter + kTemporarySuffix: the name replaceFileContents gives its
// temporary files. The target's name may hold any byte a file name can, line
// ends included, so the name is taken apart from its end, where the numbers
// are, rather than matched by a pattern.
bool isTemporaryName(const std::string& name) {
  const std::string prefix = kTemporaryPrefix;
  const std::string suffix = kTemporarySuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t counterDot = middle.rfind('.');
  if (counterDot == std::string::npos || counterDot == 0) return false;
  const size_t processDot = middle.rfind('.', counterDot - 1);
  return processDot != std::string::npos && processDot > 0 && isNumber(middle.substr(counterDot + 1)) &&
         isNumber(middle.substr(processDot + 1, counterDot - processDot - 1));
}

// True when the file holds a beginning of what replaceFileContents writes:
// its first bytes, as many as the signature has, equal the signature's (a
// file killed before its first write is empty, one killed mid-write holds a
// beginning of the text).
bool startsLikeSignature(int fd, const std::string& signature) {
  std::string head(signature.size(), '\0');
  size_t have = 0;
  while (have < head.size()) {
    const ssize_t count = ::pread(fd, &head[have], head.size() - have, static_cast<off_t>(have));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) break;
    have += static_cast<size_t>(count);
  }
  return signature.compare(0, have, head, 0, have) == 0;
}

// The names in the folder that replaceFileContents gives its temporaries.
std::vector<std::string> temporaryNamesIn(int folder) {
  std::vector<std::string> names;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* directory = listing < 0 ? nullptr : ::fdopendir(listing);
  if (directory == nullptr) {
    if (listing >= 0) ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(directory))
    if (isTemporaryName(entry->d_name)) names.push_back(entry->d_name);
  ::closedir(directory);
  return names;
}

// A call holds a lock on its temporary file until the file has been
// renamed, so a temporary nobody holds was left by a call that was killed.
// Those in the folder are removed; the lock is taken before the content is
// checked and the name removed, so a running call never loses its file.
void removeAbandonedTemporaries(int folder, const std::string& signature) {
  for (const std::string& name : temporaryNamesIn(folder)) {
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat opened {};
    struct stat named {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!startsLikeSignature(file.get(), signature)) continue;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev)
      ::unlinkat(folder, name.c_str(), 0);
  }
}

// The longest file name the folder's file system takes.
size_t longestNameIn(int folder) {
  const long limit = ::fpathconf(folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// kTemporaryPrefix + name + "." + process id + "." + counter +
// kTemporarySuffix, with name cut short where the whole would be longer than
// longest: any name the target may have, its temporary file may have too.
std::string temporaryName(const std::string& name, unsigned counter, size_t longest) {
  const std::string tail = "." + std::to_string(::getpid()) + "." + std::to_string(counter) + kTemporarySuffix;
  const size_t affixes = std::char_traits<char>::length(kTemporaryPrefix) + tail.size();
  return kTemporaryPrefix + name.substr(0, longest > affixes ? longest - affixes : 1) + tail;
}

// A new, locked temporary file in the folder, named there as temporary, or
// -1 with errno set.
int createTemporary(int folder, const std::string& name, std::string& temporary) {
  const size_t longest = longestNameIn(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = temporaryName(name, temporaryCounter++, longest);
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat info {};
    // A clean-up by another call may have taken the file between its
    // creation and the lock: then it is gone, and another name is tried.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Where path finally leads (links followed) and whether that may be
// replaced: false, with the reason, for a link that cannot be followed and
// for anything but a regular file standing there.
bool replaceableTarget(const std::string& path, std::string& target, std::string& reason) {
  if (!followSymlinks(path, target)) {
    reason = errorText(errno);
    return false;
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    reason = (target == path ? std::string("it exists") : "the file it links to, " + target + ", exists") +
             " and is not a regular file";
    return false;
  }
  return true;
}
} // namespace

bool isReplaceable(const std::string& path, std::string& reason) {
  std::string target;
  return replaceableTarget(path, target, reason);
}

bool replaceFileContents(const std::string& path, const std::string& text, const std::string& signature,
                         std::string& reason) {
  // A link is kept and its target replaced, as an editor saving through it
  // does; a folder, pipe or device there is never replaced by a file.
  std::string target;
  if (!replaceableTarget(path, target, reason)) return false;
  const size_t separator = target.rfind(Platform::kPathSeparator);
  const std::string folderPath = separator == std::string::npos ? "." : target.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? target : target.substr(separator + 1);

  // Every file below is named relative to the folder: a target whose path is
  // as long as the system takes is replaced although its temporary file's
  // name is longer than its own, and that file is found and removed again.
  // In the target's folder, so the rename stays on one file system.
  Descriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) removeAbandonedTemporaries(folder.get(), signature);
  std::string temporary;
  const int fd = folder.get() < 0 ? -1 : createTemporary(folder.get(), name, temporary);
  if (fd < 0) {
    reason = "no temporary file can be made beside it in " + folderPath + " (" + errorText(errno) + ")";
    return false;
  }
  Descriptor file(fd);

  struct stat existing {};
  bool ok = true;
  int error = 0;
  if (::fstatat(folder.get(), name.c_str(), &existing, 0) == 0) ::fchmod(file.get(), existing.st_mode & 07777);
  if (!writeAll(file.get(), text) || ::fsync(file.get()) != 0) {
    ok = false;
    error = errno;
  }
  // Renamed while still locked, so that no clean-up takes it before.
  if (ok && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    reason = errorText(error);
  }
  return ok;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool fileOpensForReading(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  return file.get() >= 0;
}

std::string folderOfPath(const std::string& path) {
  const size_t separator = path.rfind(Platform::kPathSeparator);
  return separator == std::string::npos ? path : path.substr(0, separator);
}

} // namespace ZVK
