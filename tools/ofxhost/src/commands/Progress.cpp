#include "Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "TimeLeft.h"
#include "ofxhost/ParamValue.h"

namespace ofxhost::cli {

namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string perFrame(double ms) { return duration(ms / 1000.0); }

std::string throughput(std::size_t done, double elapsedSeconds) {
  if (done == 0 || !(elapsedSeconds > 0)) return "throughput unknown";
  const double rate = static_cast<double>(done) / elapsedSeconds;
  return fixed(rate, rate >= 10 ? 1 : 2) + " frames/s (" + duration(elapsedSeconds / static_cast<double>(done)) +
         " a frame)";
}

}  // namespace

std::string duration(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 1) return fixed(seconds * 1000.0, 1) + " ms";
  if (seconds < 60) return fixed(seconds, 1) + " s";
  const long whole = std::lround(seconds);
  char buf[64];
  if (whole < 3600) {
    std::snprintf(buf, sizeof buf, "%ld min %02ld s", whole / 60, whole % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld h %02ld min", whole / 3600, (whole % 3600) / 60);
  }
  return buf;
}

std::string progressLine(double frameTime, std::size_t done, std::size_t total, double elapsedSeconds,
                         double latencyMs, std::optional<double> secondsLeft) {
  std::string line = "frame " + formatDouble(frameTime) + " done: " + std::to_string(done) + "/" +
                     std::to_string(total) + " frames, " + throughput(done, elapsedSeconds) + ", latency " +
                     perFrame(latencyMs);
  if (done < total && secondsLeft) line += ", " + duration(*secondsLeft) + " left";
  return line;
}

std::string summaryLine(std::size_t frames, double elapsedSeconds, double meanLatencyMs, double minLatencyMs,
                        double maxLatencyMs, const FramesInFlight& inFlight) {
  std::string line = "rendered " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " in " +
                     duration(elapsedSeconds) + ": throughput " + throughput(frames, elapsedSeconds) + "; latency " +
                     perFrame(meanLatencyMs) + " a frame (min " + perFrame(minLatencyMs) + ", max " +
                     perFrame(maxLatencyMs) + "), " + std::to_string(inFlight.most) +
                     (inFlight.most == 1 ? " frame" : " frames") + " in flight";
  if (inFlight.oneAtATimeFrom) {
    line += ", 1 from frame " + formatDouble(*inFlight.oneAtATimeFrom) + " on (device memory ran short)";
  }
  return line;
}

std::string oneAtATimeNotice(double frameTime, int framesInFlight, const std::string& why) {
  const std::string frame = "frame " + formatDouble(frameTime);
  return "warning: device memory ran short with " + std::to_string(framesInFlight) + " frames in flight (" + frame +
         ": " + why + "); " + frame + " and the rest render one at a time";
}

Progress::Progress(bool enabled, std::size_t total)
    : enabled_(enabled), terminal_(isatty(STDERR_FILENO) == 1), total_(total) {
  finished_.reserve(total);
}

void Progress::frameDone(double time, std::size_t done, double elapsedSeconds, double latencyMs,
                         std::size_t framesInFlight) {
  if (!enabled_) return;
  finished_.push_back(elapsedSeconds);
  const std::string line =
      progressLine(time, done, total_, elapsedSeconds, latencyMs, secondsLeft(finished_, total_, framesInFlight));
  if (!terminal_) {
    std::cerr << line << std::endl;
    return;
  }
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = total_ ? done * kWidth / total_ : kWidth;
  std::cerr << "\r\033[K[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << line
            << std::flush;
  drawn_ = true;
}

void Progress::interrupt(bool keepBar) {
  if (drawn_) std::cerr << (keepBar ? "\n" : "\r\033[K");
  drawn_ = false;
}

}  // namespace ofxhost::cli
