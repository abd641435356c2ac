// The launch record: with CUDA_STANDIN_LAUNCH_RECORD naming a file, every
// distinct launch configuration of this process is appended to it, so that a
// check can hold the configurations the code really uses against the
// compiler's resource report of each kernel.
//
// One line per configuration, fields separated by tabs:
//   <object file> <symbol value, hex> <grid x y z> <block x y z> <dynamic shared bytes>
// The kernel is named by where its code lies: the symbols of a plug-in bundle
// are hidden, so the process cannot name them itself; `nm` on the object file
// can. Several processes may append to the same file: each line goes out in
// one write() on a descriptor opened for appending.
#include <cuda_runtime.h>

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace cuda_standin {
namespace detail {
namespace {

struct CodeLocation {
  std::string object;
  uintptr_t value = 0;
  bool found = false;
};

struct Search {
  uintptr_t address;
  CodeLocation* out;
};

// The loaded object whose segments hold address, and the address as that
// object's symbol value (the load bias taken off).
int findObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address < start || search->address >= start + segment.p_memsz) continue;
    search->out->value = search->address - info->dlpi_addr;
    search->out->object = info->dlpi_name;
    search->out->found = true;
    return 1;
  }
  return 0;
}

CodeLocation locate(const void* code) {
  CodeLocation location;
  Search search{reinterpret_cast<uintptr_t>(code), &location};
  dl_iterate_phdr(&findObject, &search);
  if (location.found && location.object.empty()) {
    // The main program is listed without a name.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) location.object.assign(path, static_cast<size_t>(n));
  }
  return location;
}

class LaunchRecord {
 public:
  LaunchRecord() {
    const char* path = std::getenv("CUDA_STANDIN_LAUNCH_RECORD");
    if (path != nullptr && *path != '\0')
      fd_ = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  LaunchRecord(const LaunchRecord&) = delete;
  LaunchRecord& operator=(const LaunchRecord&) = delete;

  bool enabled() const { return fd_ >= 0; }

  void note(const void* kernel, dim3 grid, dim3 block, size_t sharedMem) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto known = locations_.find(kernel);
    if (known == locations_.end()) known = locations_.emplace(kernel, locate(kernel)).first;
    const CodeLocation& where = known->second;
    if (!where.found) return;
    char line[PATH_MAX + 160];
    const int n = std::snprintf(line, sizeof line, "%s\t%llx\t%u %u %u\t%u %u %u\t%zu\n",
                                where.object.c_str(), static_cast<unsigned long long>(where.value),
                                grid.x, grid.y, grid.z, block.x, block.y, block.z, sharedMem);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof line) return;
    if (!written_.insert(line).second) return;
    // A record that cannot be written loses a line of evidence, never a launch.
    [[maybe_unused]] const ssize_t ignored = write(fd_, line, static_cast<size_t>(n));
  }

 private:
  int fd_ = -1;
  std::mutex mutex_;
  std::unordered_map<const void*, CodeLocation> locations_;
  std::set<std::string> written_;
};

LaunchRecord& launchRecord() {
  static LaunchRecord* record = new LaunchRecord;  // outlives every static destructor's launch
  return *record;
}

}  // namespace

void recordLaunch(const void* kernel, dim3 grid, dim3 block, size_t sharedMem) {
  LaunchRecord& record = launchRecord();
  if (record.enabled()) record.note(kernel, grid, block, sharedMem);
}

}  // namespace detail
}  // namespace cuda_standin
