// The kernel resource check's judgement on small compiler outputs: a ptxas
// report, the PTX's launch bounds and launches, one fault or none per case.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "KernelFit.h"

namespace {

const char* const kKernel = "_Z6k_passPfi";

// What ptxas -v prints for one entry function on one architecture.
std::string ptxasEntry(const std::string& architecture, unsigned registers, unsigned staticShared,
                       unsigned spillBytes) {
  std::ostringstream s;
  s << "ptxas info    : Compiling entry function '" << kKernel << "' for '" << architecture << "'\n"
    << "ptxas info    : Function properties for " << kKernel << "\n"
    << "    0 bytes stack frame, " << spillBytes << " bytes spill stores, " << spillBytes
    << " bytes spill loads\n"
    << "ptxas info    : Used " << registers << " registers, used 1 barriers, " << staticShared
    << " bytes smem, 376 bytes cmem[0]\n";
  return s.str();
}

std::string ptxEntry(unsigned maxThreads) {
  std::ostringstream s;
  s << ".visible .entry " << kKernel << "(\n"
    << "\t.param .u64 " << kKernel << "_param_0,\n"
    << "\t.param .u32 " << kKernel << "_param_1\n"
    << ")\n";
  if (maxThreads != 0) s << ".maxntid " << maxThreads << ", 1, 1\n.minnctapersm 1\n";
  s << "{\n\tret;\n}\n";
  return s.str();
}

struct FitCase {
  const char* name;
  unsigned registers, staticShared, spillBytes;
  unsigned launchBound;  // 0: none declared
  unsigned blockX;
  unsigned long long gridY, dynamicShared;
  bool launched;
  const char* fault;  // expected in the one fault line; null: fits
};

class KernelFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(KernelFit, JudgesTheLaunchAgainstTheArchitecture) {
  const FitCase& c = GetParam();
  ResourceReport report;
  std::istringstream log(ptxasEntry("sm_75", c.registers, c.staticShared, c.spillBytes));
  readPtxasLog(log, report);
  LaunchBounds bounds;
  std::istringstream ptx(ptxEntry(c.launchBound));
  readPtxLaunchBounds(ptx, bounds);
  std::set<LaunchConfiguration> launches;
  if (c.launched) {
    LaunchConfiguration l;
    l.kernel = kKernel;
    l.block[0] = c.blockX;
    l.grid[1] = c.gridY;
    l.dynamicShared = c.dynamicShared;
    launches.insert(l);
  }

  const std::vector<std::string> faults = kernelFitFaults(report, bounds, launches);
  if (c.fault == nullptr) {
    EXPECT_TRUE(faults.empty()) << faults.front();
    return;
  }
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("k_pass"), std::string::npos) << "the fault names the kernel: " << faults[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelFit,
    ::testing::Values(
        // 72 registers x 1024 threads is 73,728 registers: Turing refuses the launch.
        FitCase{"registers_beyond_the_block", 72, 0, 0, 0, 1024, 1, 0, true, "needs 73728 registers"},
        FitCase{"registers_fit_a_smaller_block", 72, 0, 0, 0, 512, 1, 0, true, nullptr},
        FitCase{"registers_beyond_a_thread", 256, 0, 0, 0, 32, 1, 0, true, "more than the 255 a thread may have"},
        FitCase{"shared_memory_at_the_limit", 32, 40960, 0, 0, 256, 1, 8192, true, nullptr},
        FitCase{"shared_memory_beyond_the_limit", 32, 40960, 0, 0, 256, 1, 8193, true, "49153 bytes of shared memory"},
        FitCase{"block_within_launch_bounds", 32, 0, 0, 512, 512, 1, 0, true, nullptr},
        FitCase{"block_beyond_launch_bounds", 32, 0, 0, 512, 1024, 1, 0, true, "more than the 512 its launch bounds allow"},
        FitCase{"grid_y_at_the_limit", 32, 0, 0, 0, 256, 65535, 0, true, nullptr},
        FitCase{"grid_y_beyond_the_limit", 32, 0, 0, 0, 256, 65536, 0, true, "grid y dimension 65536"},
        FitCase{"spills", 32, 0, 8, 0, 256, 1, 0, true, "spills registers"},
        FitCase{"never_launched", 32, 0, 0, 0, 256, 1, 0, false, "never launched"}),
    [](const ::testing::TestParamInfo<FitCase>& i) { return std::string(i.param.name); });

}  // namespace
