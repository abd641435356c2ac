#include "ofxhost/RgbaImage.h"

#include <algorithm>
#include <cmath>

#include "ofxhost/Error.h"

namespace ofxhost {

RgbaImage RgbaImage::unset(int w, int h) {
  if (w < 0 || h < 0) throw Error("image size " + std::to_string(w) + "x" + std::to_string(h) + " is negative");
  RgbaImage image;
  image.width = w;
  image.height = h;
  image.pixels = Pixels(PixelAllocator<float>(currentPixelStore()));
  image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);  // left unset
  return image;
}

RgbaImage::RgbaImage(int w, int h, float r, float g, float b, float a) : RgbaImage(unset(w, h)) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = a;
  }
}

namespace {

// For one axis: which source pixels each output pixel covers, and how much.
struct Tap {
  int first = 0;
  std::vector<double> weights;  // normalised, from `first` on
};

std::vector<Tap> taps(int from, int to) {
  std::vector<Tap> out(static_cast<std::size_t>(to));
  double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    double a = i * step, b = (i + 1) * step;
    int first = static_cast<int>(std::floor(a));
    int last = std::min(from - 1, static_cast<int>(std::ceil(b)) - 1);
    Tap& t = out[static_cast<std::size_t>(i)];
    t.first = first;
    double sum = 0;
    for (int s = first; s <= last; ++s) {
      double w = std::min<double>(b, s + 1) - std::max<double>(a, s);
      t.weights.push_back(std::max(0.0, w));
      sum += t.weights.back();
    }
    for (double& w : t.weights) w /= sum;
  }
  return out;
}

}  // namespace

RgbaImage resize(const RgbaImage& image, int width, int height) {
  if (width <= 0 || height <= 0 || image.empty()) {
    throw Error("cannot resize a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image to " +
                std::to_string(width) + "x" + std::to_string(height));
  }
  if (width == image.width && height == image.height) return image;
  // Separable: rows first into a double buffer, then columns.
  std::vector<Tap> tx = taps(image.width, width), ty = taps(image.height, height);
  std::vector<double> rows(static_cast<std::size_t>(width) * image.height * 4, 0.0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Tap& t = tx[static_cast<std::size_t>(x)];
      double* d = &rows[(static_cast<std::size_t>(y) * width + x) * 4];
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const float* s = image.at(t.first + static_cast<int>(k), y);
        for (int c = 0; c < 4; ++c) d[c] += t.weights[k] * s[c];
      }
    }
  }
  RgbaImage out(width, height, 0, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    const Tap& t = ty[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const double* s = &rows[(static_cast<std::size_t>(t.first + static_cast<int>(k)) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * s[c];
      }
      float* d = out.at(x, y);
      for (int c = 0; c < 4; ++c) d[c] = static_cast<float>(acc[c]);
    }
  }
  return out;
}

float linearToDisplay(float linear) {
  if (!(linear > 0.0f)) return 0.0f;  // NaN too: an unwritten pixel shows black
  if (linear >= 1.0f) return 1.0f;
  if (linear <= 0.0031308f) return 12.92f * linear;
  return 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

float displayToLinear(float display) {
  if (!(display > 0.0f)) return 0.0f;
  if (display >= 1.0f) return 1.0f;
  if (display <= 0.04045f) return display / 12.92f;
  return std::pow((display + 0.055f) / 1.055f, 2.4f);
}

namespace {

struct Rgb {
  float r, g, b;
};

// The test image is described top-down in fractions of the frame, as one looks
// at it; `put` turns that into the bottom-up rows.
class Painter {
 public:
  explicit Painter(RgbaImage& image) : image_(image) {}
  int w() const { return image_.width; }
  int h() const { return image_.height; }
  // Pixel rows [top, bottom) of the band between two fractions of the height.
  int row(double fraction) const { return static_cast<int>(std::lround(fraction * h())); }
  int col(double fraction) const { return static_cast<int>(std::lround(fraction * w())); }
  void put(int x, int rowFromTop, Rgb c) {
    if (x < 0 || x >= w() || rowFromTop < 0 || rowFromTop >= h()) return;
    float* p = image_.at(x, h() - 1 - rowFromTop);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 1.0f;
  }
  void fill(int x0, int r0, int x1, int r1, Rgb c) {
    for (int r = r0; r < r1; ++r) {
      for (int x = x0; x < x1; ++x) put(x, r, c);
    }
  }

 private:
  RgbaImage& image_;
};

Rgb grey(double v) {
  auto f = static_cast<float>(v);
  return {f, f, f};
}

}  // namespace

RgbaImage makeTestImage(const TestImageOptions& o) {
  if (o.width < 16 || o.height < 16) throw Error("the test image needs at least 16x16 pixels");
  RgbaImage image(o.width, o.height, 0, 0, 0, 1);
  Painter p(image);
  const int W = p.w();

  // Linear grey ramp, 0 at the left to 1 at the right.
  for (int r = p.row(0.0); r < p.row(0.1); ++r) {
    for (int x = 0; x < W; ++x) p.put(x, r, grey(static_cast<double>(x) / (W - 1)));
  }
  // Ramp in stops around mid grey, -8 to +8 stops (0.0007 to 46).
  for (int r = p.row(0.1); r < p.row(0.2); ++r) {
    for (int x = 0; x < W; ++x) p.put(x, r, grey(0.18 * std::exp2(-8.0 + 16.0 * x / (W - 1))));
  }
  // Primaries and secondaries: fully saturated at 0.8 above, at 0.18 below.
  const Rgb hues[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    const Rgb& c = hues[i];
    int x0 = p.col(i / 6.0), x1 = p.col((i + 1) / 6.0);
    p.fill(x0, p.row(0.2), x1, p.row(0.3), Rgb{0.8f * c.r, 0.8f * c.g, 0.8f * c.b});
    p.fill(x0, p.row(0.3), x1, p.row(0.4), Rgb{0.18f * c.r, 0.18f * c.g, 0.18f * c.b});
  }
  // Skin tones from pale to deep (scene-linear), then an 18% grey reference.
  const Rgb skins[7] = {{0.62f, 0.46f, 0.38f}, {0.50f, 0.35f, 0.27f}, {0.42f, 0.27f, 0.19f}, {0.30f, 0.19f, 0.13f},
                        {0.19f, 0.11f, 0.07f}, {0.10f, 0.06f, 0.04f}, {0.18f, 0.18f, 0.18f}};
  for (int i = 0; i < 7; ++i) p.fill(p.col(i / 7.0), p.row(0.4), p.col((i + 1) / 7.0), p.row(0.55), skins[i]);

  // Left half of the next band: a highlight far above white on a dark
  // surround, with a point light and a thin bright line, for halation.
  const int top = p.row(0.55), bottom = p.row(0.8), mid = W / 2;
  p.fill(0, top, mid, bottom, grey(0.02));
  const double cx = W * 0.25, cy = (top + bottom) / 2.0, radius = (bottom - top) * 0.25;
  for (int r = top; r < bottom; ++r) {
    for (int x = 0; x < mid; ++x) {
      double dx = x + 0.5 - cx, dy = r + 0.5 - cy;
      if (dx * dx + dy * dy <= radius * radius) p.put(x, r, Rgb{16.0f, 15.0f, 13.0f});
    }
  }
  const int px = static_cast<int>(W * 0.42), py = top + (bottom - top) / 4;
  p.fill(px - 1, py - 1, px + 2, py + 2, Rgb{64.0f, 60.0f, 50.0f});
  p.fill(static_cast<int>(W * 0.05), bottom - 3, static_cast<int>(W * 0.45), bottom - 2, grey(8.0));

  // Right half: line pairs of 1, 2 and 4 pixels (vertical lines above,
  // horizontal below), a slanted edge and a zone plate.
  const int quarter = mid + (W - mid) / 2, split = (top + bottom) / 2;
  for (int r = top; r < split; ++r) {
    for (int x = mid; x < quarter; ++x) {
      int period = 1 << (3 * (x - mid) / std::max(1, quarter - mid));  // 1, 2, 4 across the block
      p.put(x, r, grey(((x - mid) / period) % 2 ? 0.9 : 0.05));
    }
  }
  for (int r = split; r < bottom; ++r) {
    for (int x = mid; x < quarter; ++x) {
      int period = 1 << (3 * (r - split) / std::max(1, bottom - split));
      bool edgeSide = (x - mid) * 20 > (quarter - mid) * 17;  // the last slice: a slanted edge
      if (edgeSide) {
        double along = (x - mid) - (quarter - mid) * 0.925 + 0.09 * (r - split);
        p.put(x, r, grey(along > 0 ? 0.9 : 0.05));
      } else {
        p.put(x, r, grey(((r - split) / period) % 2 ? 0.9 : 0.05));
      }
    }
  }
  const double zx = (quarter + W) / 2.0, zy = cy, zr = std::min(W - quarter, bottom - top) / 2.0;
  const double k = 3.14159265358979323846 / (2.0 * zr);  // reaches one cycle per two pixels at the rim
  for (int r = top; r < bottom; ++r) {
    for (int x = quarter; x < W; ++x) {
      double dx = x + 0.5 - zx, dy = r + 0.5 - zy, d2 = dx * dx + dy * dy;
      p.put(x, r, grey(d2 <= zr * zr ? 0.5 + 0.45 * std::cos(k * d2) : 0.18));
    }
  }

  // Deep shadows: black, then doubling from 0.0005 to 0.032.
  const double shadows[8] = {0.0, 0.0005, 0.001, 0.002, 0.004, 0.008, 0.016, 0.032};
  for (int i = 0; i < 8; ++i) p.fill(p.col(i / 8.0), bottom, p.col((i + 1) / 8.0), p.h(), grey(shadows[i]));

  if (o.letterbox) {
    int picture = static_cast<int>(std::lround(W / 2.39));
    int bar = std::max(0, (p.h() - picture) / 2);
    p.fill(0, 0, W, bar, grey(0));
    p.fill(0, p.h() - bar, W, p.h(), grey(0));
  }
  if (o.logC3) {
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      if (i % 4 != 3) image.pixels[i] = encodeLogC3(image.pixels[i]);
  }
  return image;
}

float encodeLogC3(float linear) {
  // The published EI 800 curve: a linear toe below the cut, log10 above.
  const double a = 5.555556, b = 0.052272, c = 0.247190, d = 0.385537, e = 5.367655, f = 0.092809;
  const double cut = 0.010591;
  const double x = linear;
  return static_cast<float>(x > cut ? c * std::log10(a * x + b) + d : e * x + f);
}

}  // namespace ofxhost
