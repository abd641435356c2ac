#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask, read without changing it (umask() would, for every
// thread at once).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// errno's text, taken at once, before anything else can change errno.
std::string because(const std::string& what) { return what + ": " + std::strerror(errno); }

// The file a name finally stands for, through any chain of symbolic links,
// as writing through the name would reach it; the name itself when it is
// no link. A link to a file not there yet stands for that file. Empty, and
// `why` set, when a link cannot be followed.
std::string linkedFile(const std::string& name, std::string* why) {
  constexpr int kMostLinks = 40;  // as the kernel allows in one path
  std::string path = name;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
      *why = because("cannot read the link " + path);
      return "";
    }
    // A link that grew since lstat is read again with room for it.
    if (static_cast<std::size_t>(n) == target.size()) continue;
    const std::string to(target.data(), static_cast<std::size_t>(n));
    path = !to.empty() && to.front() == '/' ? to : folderOf(path) + "/" + to;
  }
  errno = ELOOP;
  *why = because("cannot follow the link");
  return "";
}

// ".NAME.XXXXXX" for mkstemp, NAME shortened where the file's own name is
// as long as the folder's file system allows: any name the target may have,
// its temporary file may have too.
std::string temporaryName(const std::string& file) {
  const long limit = ::pathconf(folderOf(file).c_str(), _PC_NAME_MAX);
  const std::size_t most = limit > 0 ? static_cast<std::size_t>(limit) : 255;
  constexpr std::size_t kAffixes = 8;  // the leading dot and ".XXXXXX"
  return "." + nameOf(file).substr(0, most > kAffixes ? most - kAffixes : 1) + ".XXXXXX";
}

// Returns an empty string on success, else why not.
std::string writeAll(int fd, const unsigned char* bytes, std::size_t size) {
  // mkstemp makes the file private; the output should get the mode any new
  // file would. The umask is read once: nothing in the host changes it.
  static const mode_t umask = currentUmask();
  if (::fchmod(fd, 0666 & ~umask) != 0) return because("cannot set the file's mode");
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return because("cannot write the temporary file");
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  // A late failure (a full disk on a network file system, an I/O error)
  // shows here, before the rename.
  if (::fsync(fd) != 0) return because("cannot flush the temporary file");
  return "";
}

}  // namespace

void replaceFile(const std::string& target, const unsigned char* bytes, std::size_t size) {
  const std::string failed = "cannot write " + target + ": ";
  const std::string untouched = " (" + target + " is left as it was)";
  // A link is written through, as any program writing to its name would:
  // the file it leads to is replaced and the link stays a link.
  std::string why;
  const std::string file = linkedFile(target, &why);
  if (file.empty()) throw Error(failed + why + untouched);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Error(failed + (file == target ? "it exists" : "the file it links to, " + file + ", exists") +
                " and is not a regular file" + untouched);
  }
  // A hidden name beside the file, unique to this write: the rename stays in
  // one folder, so one file system.
  const std::string pattern = folderOf(file) + "/" + temporaryName(file);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw Error(failed + because("cannot create a temporary file in " + folderOf(file)) + untouched);
  why = writeAll(fd, bytes, size);
  if (::close(fd) != 0 && why.empty()) why = because("cannot close the temporary file");
  if (why.empty() && ::rename(name.data(), file.c_str()) != 0) why = because("cannot rename the temporary file");
  if (!why.empty()) {
    ::unlink(name.data());
    throw Error(failed + why + untouched);
  }
}

}  // namespace ofxhost
