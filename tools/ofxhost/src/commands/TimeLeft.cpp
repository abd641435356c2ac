#include "TimeLeft.h"

#include <algorithm>

namespace ofxhost::cli {

namespace {
constexpr std::size_t kMostRounds = 8;
}  // namespace

std::optional<double> secondsLeft(const std::vector<double>& finished, std::size_t total,
                                  std::size_t framesInFlight) {
  const std::size_t done = finished.size();
  if (done == 0) return std::nullopt;
  if (done >= total) return 0.0;
  const std::size_t k = std::max<std::size_t>(1, framesInFlight);
  const std::size_t rounds = std::max<std::size_t>(1, std::min(done / k, kMostRounds));
  const std::size_t window = rounds * k;
  // The frames before the first were all "finished" at the start.
  const double from = window < done ? finished[done - window - 1] : 0.0;
  const double seconds = finished.back() - from;
  if (!(seconds > 0)) return std::nullopt;
  return static_cast<double>(total - done) * seconds / static_cast<double>(window);
}

}  // namespace ofxhost::cli
