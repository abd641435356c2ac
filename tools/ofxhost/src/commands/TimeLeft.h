#pragma once
// How long the rest of a sequence will take, from when its frames finished.
#include <cstddef>
#include <optional>
#include <vector>

namespace ofxhost::cli {

// Seconds until the last of `total` frames is done. `finished` holds, in
// frame order, the seconds since the sequence started at which each done
// frame finished; `framesInFlight` frames were rendering at once.
//
// The rate is the finish rate, not one frame's latency: with k frames in
// flight, frames finish k per round, often nearly together, so it is taken
// over whole rounds of k (the latest ones, up to eight), the start counting
// as the finish before the first round. After the first frame of two in
// flight, say, the second is nearly done too. Nothing when no frame is done.
std::optional<double> secondsLeft(const std::vector<double>& finished, std::size_t total,
                                  std::size_t framesInFlight);

}  // namespace ofxhost::cli
