#pragma once
// What `ofxhost render --frames` says while a sequence renders and after it:
// frames done, throughput (frames finished per second of wall time, what a
// render farm or a deadline cares about), latency (the time one frame takes
// from reading its input to its output, longer than 1 / throughput while
// frames overlap) and the time left at the current throughput.
#include <cstddef>
#include <string>

namespace ofxhost::cli {

// Seconds as a person reads a duration: "0.4 s", "12 s", "3 min 05 s",
// "1 h 02 min".
std::string duration(double seconds);

// A line of a frame's progress: "frame 12 done: 5/240 frames, 0.25 frames/s
// (4.0 s a frame), latency 7.9 s, 15 min 40 s left".
std::string progressLine(double frameTime, std::size_t done, std::size_t total, double elapsedSeconds,
                         double latencyMs);

// The closing line: "rendered 240 frames in 16 min 02 s: throughput 0.25
// frames/s (4.0 s a frame); latency 7.9 s a frame (min 7.5 s, max 8.4 s),
// 2 frames in flight".
std::string summaryLine(std::size_t frames, double elapsedSeconds, double meanLatencyMs, double minLatencyMs,
                        double maxLatencyMs, int framesInFlight);

// Where the sequence's progress goes: a bar redrawn on one line on a
// terminal, a line a frame otherwise.
class Progress {
 public:
  Progress(bool enabled, std::size_t total);

  void frameDone(double time, std::size_t done, double elapsedSeconds, double latencyMs);
  // Before other lines: the bar is wiped (and redrawn with the next frame)
  // or, at the end, left standing on a line of its own.
  void interrupt(bool keepBar);

 private:
  bool enabled_, terminal_;
  std::size_t total_;
  bool drawn_ = false;
};

}  // namespace ofxhost::cli
