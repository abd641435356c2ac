#pragma once
// What `ofxhost render --frames` says while a sequence renders and after it:
// frames done, throughput (frames finished per second of wall time, what a
// render farm or a deadline cares about), latency (the time one frame takes
// from reading its input to its output, longer than 1 / throughput while
// frames overlap) and the time left at the rate frames finish.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ofxhost::cli {

// Seconds as a person reads a duration: "0.4 s", "12 s", "3 min 05 s",
// "1 h 02 min".
std::string duration(double seconds);

// A line of a frame's progress: "frame 12 done: 5/240 frames, 0.25 frames/s
// (4.0 s a frame), latency 7.9 s, 15 min 40 s left" (the time left while
// frames remain and it is known).
std::string progressLine(double frameTime, std::size_t done, std::size_t total, double elapsedSeconds,
                         double latencyMs, std::optional<double> secondsLeft);

// How many frames were in flight: as many as the sequence started with, and
// the frame from which they went one at a time, device memory being short.
struct FramesInFlight {
  int most = 1;
  std::optional<double> oneAtATimeFrom;
};

// The closing line: "rendered 240 frames in 16 min 02 s: throughput 0.25
// frames/s (4.0 s a frame); latency 7.9 s a frame (min 7.5 s, max 8.4 s),
// 2 frames in flight" (", 1 from frame 37 on (device memory ran short)"
// after a fall-back to one at a time).
std::string summaryLine(std::size_t frames, double elapsedSeconds, double meanLatencyMs, double minLatencyMs,
                        double maxLatencyMs, const FramesInFlight& inFlight);

// Said once, when frames in flight run out of device memory at `frameTime`:
// "warning: device memory ran short with 2 frames in flight (frame 37:
// <status and messages>); frame 37 and the rest render one at a time".
std::string oneAtATimeNotice(double frameTime, int framesInFlight, const std::string& why);

// Where the sequence's progress goes: a bar redrawn on one line on a
// terminal, a line a frame otherwise.
class Progress {
 public:
  Progress(bool enabled, std::size_t total);

  // `framesInFlight`: rendering at once while the frame rendered.
  void frameDone(double time, std::size_t done, double elapsedSeconds, double latencyMs, std::size_t framesInFlight);
  // Before other lines: the bar is wiped (and redrawn with the next frame)
  // or, at the end, left standing on a line of its own.
  void interrupt(bool keepBar);

 private:
  bool enabled_, terminal_;
  std::size_t total_;
  bool drawn_ = false;
  std::vector<double> finished_;  // seconds since the start, frame by frame
};

}  // namespace ofxhost::cli
