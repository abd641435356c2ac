#pragma once
// The one place CUDA failures are reported: a dated entry appended to
// "sorsor_cudaError.txt" in the user's documents folder. The caller carries on
// after a logged error, whether or not the entry could be written there.
#include <cuda_runtime.h>

#include <ctime>
#include <string>

// Does nothing for cudaSuccess. Otherwise appends one entry naming the error,
// the file (without its folders) and the line, creating the documents folder
// when it is missing. Where the log cannot be written (no home folder, a
// folder that cannot be made or opened) the entry goes to the standard error
// stream instead. Never throws for the log's sake.
void checkCuda(cudaError_t error, const char* file, int line);

// The pieces of checkCuda, for callers and tests that choose the folder or
// the time themselves.

// <documentsFolder>/sorsor_cudaError.txt, or empty when the folder is empty.
std::string cudaErrorLogPath(const std::string& documentsFolder);

// One complete entry: two lines of text and an empty line.
std::string cudaErrorLogEntry(cudaError_t error, const char* file, int line, std::time_t when);

// checkCuda with the log file given; an empty path counts as one that cannot
// be opened (the entry goes to the standard error stream).
void appendCudaErrorLog(const std::string& logPath, cudaError_t error, const char* file, int line);
