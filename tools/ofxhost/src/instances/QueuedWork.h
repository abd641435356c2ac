#pragma once
// Waiting for the work queued on a stream before the memory it reads or
// writes is let go, even when the wait itself fails.
#include <cuda_runtime.h>

namespace ofxhost {

// Returns once nothing queued on `stream` runs any more: its work done, or
// the context failed so that none of it will. A failed stream synchronise
// may return before the work is done (the call itself failed), so the
// device is then waited for, and should that fail too the stream is asked
// until it says it is done or the context has failed. Returns the stream
// synchronise's error (cudaSuccess when it had none).
cudaError_t finishQueuedWork(cudaStream_t stream);

}  // namespace ofxhost
