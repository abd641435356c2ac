// A UHD frame through the host on the CUDA stand-in, the render plug-in
// doing next to nothing: what the host's copies of the frame cost. Its input
// is read either into the render context's page-locked memory (as a
// sequence through CUDA reads it), whose upload copies straight from it, or
// into the heap, whose upload lays it out in a staging buffer first. Read
// from a float EXR file, or from rows already decoded (the reader's copy
// out of the file's buffer alone, without the file's decoding).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "PageLockedPixels.h"
#include "ofxhost/ofxhost.h"

namespace ofxhost {
namespace {

constexpr int kWidth = 3840, kHeight = 2160;

// The decoded rows a reader copies out of, and the same picture in a file.
struct Source {
  RgbaImage rows;
  std::filesystem::path folder;
  std::string file;
  Source() : rows(kWidth, kHeight, 0.25f, 0.5f, 0.75f, 1.0f) {
    folder = std::filesystem::temp_directory_path() / ("ofxhost_input_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    file = (folder / "uhd.exr").string();
    writeImage(file, rows, ExrPixels::Float);
  }
  ~Source() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  RgbaImage copied() const {
    RgbaImage image(kWidth, kHeight);
    std::memcpy(image.pixels.data(), rows.pixels.data(), rows.bytes());
    return image;
  }
};

const Source& source() {
  static const Source s;
  return s;
}

// Arguments: page-locked (1) or heap (0); from the file (1) or the rows (0).
void BM_UhdFrame(benchmark::State& state) {
  const bool pageLocked = state.range(0) != 0, fromFile = state.range(1) != 0;
  std::unique_ptr<Bundle> bundle = Bundle::open(OFXHOST_TEST_BUNDLE);
  std::unique_ptr<Instance> fx = bundle->plugin("org.sorvelane.test.Render").createInstance(kOfxImageEffectContextFilter);
  RenderContext context;
  for (auto _ : state) {
    std::shared_ptr<const RgbaImage> input;
    {
      PixelStoreScope scope(pageLocked ? std::shared_ptr<PixelStore>(context.framePixels()) : nullptr);
      input = std::make_shared<const RgbaImage>(fromFile ? readImage(source().file) : source().copied());
    }
    RenderResult r = fx->render(context, {}, {{"Source", input.get()}});
    if (!r.ok()) state.SkipWithError(r.summary().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source().rows.bytes()));
}

BENCHMARK(BM_UhdFrame)
    ->ArgNames({"pageLocked", "fromFile"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ofxhost

BENCHMARK_MAIN();
