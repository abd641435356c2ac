#include "CudaRuntimeMatch.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace ofxhost {

namespace {

// A function only the stand-in exports (its test counters); looked up in the
// binary and the libraries it brought in, not in the host's own.
bool linksStandIn(void* library) { return dlsym(library, "cudaStandInGetCounters") != nullptr; }

template <typename T>
bool readAt(std::ifstream& file, std::uint64_t offset, T* out, std::size_t count = 1) {
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sizeof(T) * count));
  return static_cast<bool>(file);
}

}  // namespace

bool holdsGpuCode(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!readAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!readAt(file, header.e_shoff, sections.data(), sections.size())) return false;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  constexpr std::uint64_t kMostNameBytes = 1u << 20;
  if (names.sh_size == 0 || names.sh_size > kMostNameBytes) return false;
  std::vector<char> table(names.sh_size + 1, '\0');
  if (!readAt(file, names.sh_offset, table.data(), names.sh_size)) return false;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_name < names.sh_size && std::strcmp(table.data() + s.sh_name, ".nv_fatbin") == 0) return true;
  }
  return false;
}

std::string cudaRuntimeMismatch(void* library, const std::string& binaryPath) {
#ifdef OFXHOST_REAL_CUDA
  if (linksStandIn(library)) {
    return binaryPath + " is built for the CPU stand-in of the CUDA runtime, not for a GPU: render it with ofxhost";
  }
#else
  if (!linksStandIn(library) && holdsGpuCode(binaryPath)) {
    return binaryPath + " holds GPU code and its own CUDA runtime, which cannot use the CPU stand-in's memory and " +
           "streams that ofxhost hands out: render it with ofxhost-cuda on a machine with an NVIDIA GPU";
  }
#endif
  return {};
}

}  // namespace ofxhost
