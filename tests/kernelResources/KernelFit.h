#pragma once
// Holds each kernel's resources, as the compiler reports them per
// architecture, against the launch configurations it is used with and against
// what a GPU of that architecture allows.
#include <set>
#include <string>
#include <vector>

#include "KernelLimits.h"
#include "LaunchRecords.h"
#include "PtxLaunchBounds.h"
#include "PtxasReport.h"

// One line per fault, naming kernel, architecture and numbers; empty when
// everything fits. A block beyond a kernel's launch bounds is a fault on
// every architecture: the launch fails.
std::vector<std::string> kernelFitFaults(const ResourceReport& report, const LaunchBounds& bounds,
                                         const std::set<LaunchConfiguration>& launches);

// Registers a block of `threads` threads takes on the GPU when each thread
// uses `registersPerThread`.
unsigned long long registersPerBlock(unsigned registersPerThread, unsigned threads,
                                     const ArchitectureLimits& limits);
