// A device memory capacity: allocations beyond it are refused as out of
// memory, what is freed can be allocated again, and cudaMemGetInfo answers
// from it. The environment setting is read at start-up; a test sets it
// through the control.
#include <cuda_standin/control.h>

#include "test_support.h"

namespace {

class CapacityTest : public CudaTest {
 protected:
  void TearDown() override {
    cudaStandInSetDeviceMemoryCapacity(0);
    CudaTest::TearDown();
  }
};

TEST_F(CapacityTest, AllocationsBeyondTheCapacityAreOutOfMemory) {
  size_t free = 0, total = 0;
  ASSERT_CUDA(cudaMemGetInfo(&free, &total));
  const size_t usedBefore = total - free;
  cudaStandInSetDeviceMemoryCapacity(usedBefore + (1u << 20));  // 1 MiB left

  void* linear = nullptr;
  ASSERT_CUDA(cudaMalloc(&linear, 600u << 10));
  ASSERT_CUDA(cudaMemGetInfo(&free, &total));
  EXPECT_EQ(total, usedBefore + (1u << 20));
  EXPECT_EQ(free, (1u << 20) - (600u << 10));

  // 128 × 128 float4 texels: 256 KiB, which fits; a second does not.
  const cudaChannelFormatDesc float4Format = cudaCreateChannelDesc<float4>();
  cudaArray_t fits = nullptr, tooMuch = nullptr;
  ASSERT_CUDA(cudaMallocArray(&fits, &float4Format, 128, 128, cudaArraySurfaceLoadStore));
  EXPECT_EQ(cudaMallocArray(&tooMuch, &float4Format, 128, 128, cudaArraySurfaceLoadStore),
            cudaErrorMemoryAllocation);
  EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
  void* more = nullptr;
  EXPECT_EQ(cudaMalloc(&more, 200u << 10), cudaErrorMemoryAllocation);
  cudaGetLastError();

  // What is given back can be had again.
  ASSERT_CUDA(cudaFree(linear));
  ASSERT_CUDA(cudaMallocArray(&tooMuch, &float4Format, 128, 128, cudaArraySurfaceLoadStore));
  ASSERT_CUDA(cudaFreeArray(tooMuch));
  ASSERT_CUDA(cudaFreeArray(fits));
  ASSERT_CUDA(cudaMemGetInfo(&free, &total));
  EXPECT_EQ(total - free, usedBefore);
}

TEST_F(CapacityTest, WithoutACapacityMemoryIsTheMachines) {
  size_t free = 0, total = 0;
  ASSERT_CUDA(cudaMemGetInfo(&free, &total));
  EXPECT_GT(total, size_t(1) << 28);
  EXPECT_LE(free, total);
  void* big = nullptr;
  ASSERT_CUDA(cudaMalloc(&big, 64u << 20));
  size_t freeAfter = 0;
  ASSERT_CUDA(cudaMemGetInfo(&freeAfter, &total));
  EXPECT_EQ(free - freeAfter, 64u << 20);
  ASSERT_CUDA(cudaFree(big));
  EXPECT_EQ(cudaMemGetInfo(nullptr, &total), cudaErrorInvalidValue);
  cudaGetLastError();
}

}  // namespace
