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
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Error(failed + "it exists and is not a regular file" + untouched);
  }
  // A hidden name beside the target, unique to this write.
  const std::string pattern = folderOf(target) + "/." + nameOf(target) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw Error(failed + because("cannot create a temporary file in " + folderOf(target)) + untouched);
  std::string why = writeAll(fd, bytes, size);
  if (::close(fd) != 0 && why.empty()) why = because("cannot close the temporary file");
  if (why.empty() && ::rename(name.data(), target.c_str()) != 0) why = because("cannot rename the temporary file");
  if (!why.empty()) {
    ::unlink(name.data());
    throw Error(failed + why + untouched);
  }
}

}  // namespace ofxhost
