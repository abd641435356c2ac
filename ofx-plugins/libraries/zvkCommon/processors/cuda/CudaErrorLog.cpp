#include "processors/cuda/CudaErrorLog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/DocumentsFolder.h"

namespace {

// The part after the last '/' or '\': log lines stay the same whichever
// machine or folder the sources were built in.
std::string fileNameOnly(const char* file) {
  if (file == nullptr) return std::string();
  const char* name = file;
  for (const char* p = file; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// ctime's 24-character layout without its line feed. ctime_r because checks
// may run on several host threads; the text is the same.
std::string timeText(std::time_t when) {
  char buffer[64] = {};
  if (ctime_r(&when, buffer) == nullptr) return std::string();
  buffer[std::strcspn(buffer, "\n")] = '\0';
  return buffer;
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

} // namespace

std::string cudaErrorLogPath(const std::string& documentsFolder) {
  if (documentsFolder.empty()) return std::string();
  return documentsFolder + "/sorsor_cudaError.txt";
}

std::string cudaErrorLogEntry(cudaError_t error, const char* file, int line, std::time_t when) {
  std::string entry = "CUDA ERROR Sorvelane [";
  entry += timeText(when);
  entry += "]: ";
  entry += std::to_string(static_cast<int>(error));
  entry += " ";
  entry += orEmpty(cudaGetErrorName(error));
  entry += " > ";
  entry += orEmpty(cudaGetErrorString(error));
  entry += "\nIn file ";
  entry += fileNameOnly(file);
  entry += " on line ";
  entry += std::to_string(line);
  entry += ".\n\n";
  return entry;
}

void appendCudaErrorLog(const std::string& logPath, cudaError_t error, const char* file, int line) {
  if (error == cudaSuccess) return;
  const std::time_t now =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::string entry = cudaErrorLogEntry(error, file, line, now);
  if (!logPath.empty()) {
    // A fresh account or a headless machine may have no documents folder yet.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(logPath).parent_path(), ignored);
    std::ofstream log(logPath, std::ios::out | std::ios::app);
    if (log.is_open()) {
      // Write and close failures only set the stream's state: the render goes on.
      log << entry;
      log.flush();
      return;
    }
  }
  // Losing the entry is worse than printing it where the host's output goes;
  // stopping the render for it would be worse still.
  std::fwrite(entry.data(), 1, entry.size(), stderr);
  std::fflush(stderr);
}

void checkCuda(cudaError_t error, const char* file, int line) {
  if (error == cudaSuccess) return;  // no file access on the common path
  appendCudaErrorLog(cudaErrorLogPath(ZVK::Platform::documentsFolder()), error, file, line);
}
