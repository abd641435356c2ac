// The stacks barrier blocks run on: bounded in number, shared by every
// thread that runs blocks, and a launch that cannot have them faults instead
// of taking the process down.
#include <vector>

#include "block_sums.cuh"
#include "test_support.h"

namespace {

// Launches blockSums over blocks x threads values of 1 on stream.
struct SumsLaunch {
  unsigned int blocks, threads;
  DeviceBuffer<int> in, out;
  SumsLaunch(unsigned int b, unsigned int t)
      : blocks(b), threads(t), in(std::vector<int>(b * t, 1)), out(b) {}
  void launch(cudaStream_t stream) {
    ZVK_LAUNCH(blockSums, blocks, threads, 0, stream)(in.get(), out.get(), static_cast<int>(blocks * threads));
  }
  bool sumsRight() const {
    for (int v : out.download())
      if (v != static_cast<int>(threads)) return false;
    return true;
  }
};

class FiberStacks : public CudaTest {
 protected:
  void TearDown() override {
    cudaStandInSetFiberStackLimit(0);
    CudaTest::TearDown();
  }
};

struct LimitCase {
  const char* name;
  unsigned int limit;
  unsigned int threads;
  cudaError_t expected;
};

TEST_F(FiberStacks, ABlockGetsStacksUpToTheLimitAndFaultsAboveIt) {
  const LimitCase cases[] = {
      {"fits", 100, 64, cudaSuccess},
      {"exactly the limit (the first thread keeps its own)", 127, 128, cudaSuccess},
      {"one stack short", 126, 128, cudaErrorLaunchOutOfResources},
      {"a full block under a small limit", 100, 1024, cudaErrorLaunchOutOfResources},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    cudaStandInSetFiberStackLimit(c.limit);
    SumsLaunch sums(8, c.threads);
    sums.launch(0);
    EXPECT_EQ(cudaDeviceSynchronize(), c.expected);
    if (c.expected == cudaSuccess) {
      EXPECT_TRUE(sums.sumsRight());
    }
    EXPECT_LE(cudaStandInFiberStacksMapped(), c.limit);
    cudaDeviceReset();  // clears the fault for the next case
  }
  // The same launch runs once the limit allows it: nothing was left broken.
  cudaStandInSetFiberStackLimit(0);
  SumsLaunch sums(8, 1024);
  sums.launch(0);
  ASSERT_CUDA(cudaDeviceSynchronize());
  EXPECT_TRUE(sums.sumsRight());
}

// Each created stream runs blocks on a thread of its own. Forty streams with
// full barrier blocks at once once needed forty sets of 1023 stacks, more
// memory mappings than a process may have: it aborted.
void runOnManyStreams(unsigned int streams) {
  std::vector<cudaStream_t> s(streams);
  std::vector<SumsLaunch*> launches;
  for (cudaStream_t& stream : s) {
    ASSERT_CUDA(cudaStreamCreate(&stream));
    launches.push_back(new SumsLaunch(1, 1024));
    launches.back()->launch(stream);
  }
  for (cudaStream_t stream : s) EXPECT_CUDA(cudaStreamSynchronize(stream));
  for (SumsLaunch* l : launches) {
    EXPECT_TRUE(l->sumsRight());
    delete l;
  }
  for (cudaStream_t stream : s) EXPECT_CUDA(cudaStreamDestroy(stream));
}

TEST_F(FiberStacks, FortyStreamsShareABoundedSetOfStacks) {
  constexpr unsigned int kStreams = 40;
  runOnManyStreams(kStreams);
  EXPECT_LT(cudaStandInFiberStacksMapped(), kStreams * 1023u / 2);
}

TEST_F(FiberStacks, StreamsWaitForStacksHeldByOthers) {
  // Room for three full blocks at a time among forty streams.
  cudaStandInSetFiberStackLimit(3 * 1023);
  runOnManyStreams(40);
  EXPECT_LE(cudaStandInFiberStacksMapped(), 3 * 1023u);
}

}  // namespace
