// Draws the background picture and writes Windows bitmap files. Everything is computed
// from fixed numbers and a seeded generator, so every build writes the same bytes.
#include "bkgnd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace tavrin::bkgnd {

namespace {

struct Color {
  double r, g, b;
};

Color mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

uint32_t toPixel(Color c) {
  auto channel = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// A small seeded generator (SplitMix64), the same on every compiler.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return double(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  bool bit() { return (next() >> 63) != 0; }

 private:
  uint64_t state_;
};

// How strongly one motif covers each pixel, 0..1. Overlapping strokes of the same motif
// take the stronger cover instead of adding up, so crossings do not darken.
class Layer {
 public:
  Layer() : cover_(size_t(kWidth) * kHeight, 0.0) {}

  void plot(int x, int y, double cover) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    double& c = cover_[size_t(y) * kWidth + size_t(x)];
    c = std::max(c, cover);
  }

  // An antialiased stroke with round ends.
  void segment(double x0, double y0, double x1, double y1, double halfWidth, double strength) {
    const int left = int(std::floor(std::min(x0, x1) - halfWidth - 1));
    const int right = int(std::ceil(std::max(x0, x1) + halfWidth + 1));
    const int top = int(std::floor(std::min(y0, y1) - halfWidth - 1));
    const int bottom = int(std::ceil(std::max(y0, y1) + halfWidth + 1));
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const double px = x + 0.5 - x0, py = y + 0.5 - y0;
        const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
        const double distance = std::hypot(px - t * dx, py - t * dy);
        const double cover = std::clamp(halfWidth + 0.5 - distance, 0.0, 1.0);
        if (cover > 0) plot(x, y, cover * strength);
      }
    }
  }

  void disc(double cx, double cy, double radius, double strength) {
    segment(cx, cy, cx, cy, radius, strength);
  }

  double at(int x, int y) const { return cover_[size_t(y) * kWidth + size_t(x)]; }

 private:
  std::vector<double> cover_;
};

// 0 on and near the areas the window puts texts and controls on, 1 away from them.
double quietness(int x, int y) {
  constexpr Area kBusy[] = {kTextArea, kChartArea, kEntryArea, kPlotArea, kCloseArea};
  constexpr double kMargin = 2, kFeather = 10;
  double quiet = 1;
  for (const Area& a : kBusy) {
    const double cx = x + 0.5, cy = y + 0.5;
    const double dx = std::max({a.left - kMargin - cx, 0.0, cx - (a.right + kMargin)});
    const double dy = std::max({a.top - kMargin - cy, 0.0, cy - (a.bottom + kMargin)});
    quiet = std::min(quiet, smoothstep(0, kFeather, std::hypot(dx, dy)));
  }
  return quiet;
}

// Distance from a pixel centre to an area (0 inside).
double distanceTo(const Area& a, int x, int y) {
  const double cx = x + 0.5, cy = y + 0.5;
  const double dx = std::max({a.left - cx, 0.0, cx - a.right});
  const double dy = std::max({a.top - cy, 0.0, cy - a.bottom});
  return std::hypot(dx, dy);
}

// A pale wash, lighter still around the instruction texts.
Color background(int x, int y) {
  constexpr Color kTopLeft{0.945, 0.975, 0.962}, kTopRight{0.905, 0.942, 0.968};
  constexpr Color kBottomLeft{0.880, 0.942, 0.905}, kBottomRight{0.832, 0.905, 0.915};
  constexpr Color kBehindText{0.988, 0.995, 0.990};
  const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
  Color c =
      mix(mix(kTopLeft, kTopRight, u), mix(kBottomLeft, kBottomRight, u), smoothstep(0, 1, v));
  const double glow = 1 - smoothstep(0, 56, distanceTo(kTextArea, x, y));
  return mix(c, kBehindText, 0.92 * glow);
}

struct Point {
  double x, y;
};

Point bezier(Point p0, Point p1, Point p2, Point p3, double t) {
  const double s = 1 - t;
  const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// A tree of life between the texts and the chart: one root rising from the helix and
// splitting, unevenly as lineages do, into living tips under the bit strings; two
// lineages die out on the way and end early.
void drawTree(Layer& tree, Layer& extinct) {
  struct Node {
    double x, y;
    int parent;  // -1 for the root
    bool died;   // a lineage that ended before today
  };
  const std::vector<Node> nodes{
      {293, 289, -1, false},  // 0: root, where the helix is
      {293, 238, 0, false},   // 1: first split
      {279, 192, 1, false},   // 2
      {308, 178, 1, false},   // 3
      {266, 152, 2, true},    // 4
      {283, 142, 2, false},   // 5
      {271, 106, 5, false},   // 6
      {290, 49, 5, false},    // 7
      {265, 53, 6, false},    // 8
      {278, 46, 6, false},    // 9
      {300, 128, 3, false},   // 10
      {321, 141, 3, true},    // 11
      {298, 51, 10, false},   // 12
      {312, 97, 10, false},   // 13
      {306, 47, 13, false},   // 14
      {321, 53, 13, false},   // 15
  };
  // Thicker towards the root, as older lineages carry more descendants.
  auto widthAt = [](double y) { return 0.5 + 1.1 * smoothstep(40, 290, y); };
  std::vector<bool> leaf(nodes.size(), true);
  for (const Node& n : nodes)
    if (n.parent >= 0) leaf[size_t(n.parent)] = false;

  for (size_t i = 1; i < nodes.size(); ++i) {
    const Node& to = nodes[i];
    const Node& from = nodes[size_t(to.parent)];
    Layer& layer = to.died ? extinct : tree;
    // Leaves its parent leaning towards the child, then rises straight into it.
    const double rise = from.y - to.y;
    const Point p0{from.x, from.y}, p3{to.x, to.y};
    const Point p1{from.x + (to.x - from.x) * 0.6, from.y - rise * 0.15};
    const Point p2{to.x, to.y + rise * 0.55};
    constexpr int kSteps = 40;
    Point previous = p0;
    for (int s = 1; s <= kSteps; ++s) {
      const double t = double(s) / kSteps;
      const Point p = bezier(p0, p1, p2, p3, t);
      layer.segment(previous.x, previous.y, p.x, p.y, widthAt(p.y), 1.0);
      previous = p;
    }
    if (leaf[i]) layer.disc(to.x, to.y, 1.7, 1.0);
  }
}

// A double helix lying along the bottom edge, fading in and out at the ends.
void drawHelix(Layer& strands, Layer& rungs) {
  constexpr double kCentre = 296, kAmplitude = 11, kPeriod = 76;
  constexpr double kTwoPi = 2 * std::numbers::pi;
  auto fade = [](double x) {
    return smoothstep(-10, 90, x) * (1 - smoothstep(kWidth - 90, kWidth + 10, x));
  };
  for (int strand = 0; strand < 2; ++strand) {
    const double phase = strand * std::numbers::pi;
    for (double x = -20; x < kWidth + 20; x += 0.5) {
      const double a = kTwoPi * x / kPeriod + phase, b = kTwoPi * (x + 0.5) / kPeriod + phase;
      // The strand in front is drawn stronger and a little wider than the one behind.
      const double front = (std::cos(a) + 1) / 2;
      strands.segment(x, kCentre + kAmplitude * std::sin(a), x + 0.5,
                      kCentre + kAmplitude * std::sin(b), 0.7 + 0.5 * front,
                      (0.45 + 0.55 * front) * fade(x));
    }
  }
  for (double x = kPeriod / 20; x < kWidth; x += kPeriod / 10) {
    const double a = kTwoPi * x / kPeriod;
    const double y0 = kCentre + kAmplitude * std::sin(a), y1 = kCentre - kAmplitude * std::sin(a);
    if (std::abs(y1 - y0) < 5) continue;
    rungs.segment(x, std::min(y0, y1) + 2, x, std::max(y0, y1) - 2, 0.55, fade(x));
  }
}

// Rows of 24-bit genomes above the texts and the chart, strongest over the tree's tips and
// fading away to both sides and upwards.
void drawBitStrings(Layer& bits, Random& random) {
  // 5 × 7 glyphs, one row per byte, high bit on the left.
  constexpr std::array<uint8_t, 7> kZero{0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E};
  constexpr std::array<uint8_t, 7> kOne{0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E};
  constexpr int kAdvance = 7, kGenes = 24;
  constexpr double kCentre = 294;
  constexpr std::array<double, 3> kRowStrength{0.45, 0.7, 1.0};
  for (int row = 0; row < 3; ++row) {
    const int top = 8 + 11 * row;
    int x = -int(random.next() % 60);
    while (x < kWidth) {
      for (int gene = 0; gene < kGenes && x < kWidth; ++gene, x += kAdvance) {
        const auto& glyph = random.bit() ? kOne : kZero;
        const double away = std::abs(x + 2.5 - kCentre) / 170;
        const double strength = kRowStrength[size_t(row)] * std::exp(-away * away);
        for (int gy = 0; gy < 7; ++gy)
          for (int gx = 0; gx < 5; ++gx)
            if (glyph[size_t(gy)] & (0x10 >> gx)) bits.plot(x + gx, top + gy, strength);
      }
      x += kAdvance;  // a space between genomes
    }
  }
}

}  // namespace

RgbImage renderBackground() {
  Random random(0x7A5B1E);
  Layer tree, extinct, strands, rungs, bits;
  drawTree(tree, extinct);
  drawHelix(strands, rungs);
  drawBitStrings(bits, random);

  struct Ink {
    const Layer& layer;
    Color color;
    double alpha;
  };
  const Ink inks[] = {
      {rungs, {0.33, 0.52, 0.70}, 0.26},   {strands, {0.17, 0.50, 0.52}, 0.40},
      {extinct, {0.45, 0.60, 0.52}, 0.26}, {tree, {0.24, 0.55, 0.36}, 0.40},
      {bits, {0.25, 0.43, 0.66}, 0.32},
  };

  RgbImage image{kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * kHeight)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Color c = background(x, y);
      const double quiet = quietness(x, y);
      for (const Ink& ink : inks) c = mix(c, ink.color, ink.alpha * ink.layer.at(x, y) * quiet);
      image.pixels[size_t(y) * kWidth + size_t(x)] = toPixel(c);
    }
  }
  return image;
}

// Median cut over the picture's distinct colours, weighted by how often each occurs: the
// box whose colours spread most (weighted by its share of pixels) is split at its median
// until there are enough boxes; each box's mean becomes a palette entry.
IndexedImage reduceColors(const RgbImage& image, int maxColors) {
  std::map<uint32_t, uint32_t> counts;
  for (uint32_t p : image.pixels) ++counts[p];
  struct Entry {
    uint32_t color;
    uint32_t count;
  };
  std::vector<Entry> colors;
  colors.reserve(counts.size());
  for (const auto& [color, count] : counts) colors.push_back({color, count});

  auto channel = [](uint32_t color, int c) { return int((color >> (16 - 8 * c)) & 0xFF); };
  struct Box {
    size_t begin, end;
  };
  std::vector<Box> boxes{{0, colors.size()}};
  auto spread = [&](const Box& box, int& widest) {
    int best = -1;
    uint64_t weight = 0;
    for (size_t i = box.begin; i < box.end; ++i) weight += colors[i].count;
    for (int c = 0; c < 3; ++c) {
      int lo = 255, hi = 0;
      for (size_t i = box.begin; i < box.end; ++i) {
        lo = std::min(lo, channel(colors[i].color, c));
        hi = std::max(hi, channel(colors[i].color, c));
      }
      if (hi - lo > best) {
        best = hi - lo;
        widest = c;
      }
    }
    return double(best) * std::sqrt(double(weight));
  };
  while (int(boxes.size()) < maxColors) {
    size_t chosen = boxes.size();
    int axis = 0;
    double most = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].end - boxes[b].begin < 2) continue;
      int widest = 0;
      const double s = spread(boxes[b], widest);
      if (s > most) {
        most = s;
        chosen = b;
        axis = widest;
      }
    }
    if (chosen == boxes.size()) break;  // every box holds one colour
    Box& box = boxes[chosen];
    std::sort(colors.begin() + long(box.begin), colors.begin() + long(box.end),
              [&](const Entry& a, const Entry& b) {
                const int ca = channel(a.color, axis), cb = channel(b.color, axis);
                return ca != cb ? ca < cb : a.color < b.color;
              });
    uint64_t total = 0, running = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += colors[i].count;
    size_t split = box.begin + 1;
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      running += colors[i].count;
      split = i + 1;
      if (2 * running >= total) break;
    }
    const Box upper{split, box.end};
    box.end = split;
    boxes.push_back(upper);
  }

  IndexedImage out{image.width, image.height, {}, std::vector<uint8_t>(image.pixels.size())};
  for (const Box& box : boxes) {
    double sum[3] = {0, 0, 0}, weight = 0;
    for (size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += double(channel(colors[i].color, c)) * colors[i].count;
      weight += colors[i].count;
    }
    uint32_t mean = 0;
    for (int c = 0; c < 3; ++c) mean = (mean << 8) | uint32_t(std::lround(sum[c] / weight));
    out.palette.push_back(mean);
  }

  std::map<uint32_t, uint8_t> nearest;
  for (const auto& [color, count] : counts) {
    (void)count;
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < out.palette.size(); ++i) {
      long distance = 0;
      for (int c = 0; c < 3; ++c) {
        const long d = channel(color, c) - channel(out.palette[i], c);
        distance += d * d;
      }
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = int(i);
      }
    }
    nearest[color] = uint8_t(best);
  }
  for (size_t i = 0; i < image.pixels.size(); ++i) out.indices[i] = nearest[image.pixels[i]];
  return out;
}

IndexedImage makeBackground() { return reduceColors(renderBackground()); }

std::vector<uint8_t> encodeBmp(int width, int height, int bitCount,
                               const std::vector<uint32_t>& palette,
                               const std::function<uint32_t(int x, int y)>& pixel) {
  const size_t stride = (size_t(width) * size_t(bitCount) + 31) / 32 * 4;
  const size_t colors = bitCount == 24 ? 0 : palette.size();
  const size_t offset = 14 + 40 + 4 * colors;
  const size_t fileBytes = offset + stride * size_t(height);
  std::vector<uint8_t> file;
  file.reserve(fileBytes);
  auto u16 = [&](uint32_t v) {
    file.push_back(uint8_t(v));
    file.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // BITMAPFILEHEADER
  u16('B' | ('M' << 8));
  u32(uint32_t(fileBytes));
  u32(0);
  u32(uint32_t(offset));
  // BITMAPINFOHEADER
  u32(40);
  u32(uint32_t(width));
  u32(uint32_t(height));
  u16(1);
  u16(uint32_t(bitCount));
  u32(0);  // BI_RGB
  u32(uint32_t(stride * size_t(height)));
  u32(2835);  // 72 dots per inch
  u32(2835);
  const bool full = bitCount < 24 && colors == (size_t(1) << bitCount);
  u32(full ? 0 : uint32_t(colors));
  u32(0);
  for (size_t i = 0; i < colors; ++i) u32(palette[i] & 0xFFFFFF);  // blue, green, red, 0
  for (int row = height - 1; row >= 0; --row) {
    std::vector<uint8_t> line(stride, 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, row);
      if (bitCount == 24) {
        line[size_t(x) * 3] = uint8_t(v);
        line[size_t(x) * 3 + 1] = uint8_t(v >> 8);
        line[size_t(x) * 3 + 2] = uint8_t(v >> 16);
      } else {
        const size_t bit = size_t(x) * size_t(bitCount);
        const int shift = 8 - bitCount - int(bit % 8);
        line[bit / 8] = uint8_t(line[bit / 8] | ((v & ((1u << bitCount) - 1)) << shift));
      }
    }
    file.insert(file.end(), line.begin(), line.end());
  }
  return file;
}

std::vector<uint8_t> encodeBmp(const IndexedImage& image) {
  std::vector<uint32_t> palette = image.palette;
  palette.resize(256, 0);
  return encodeBmp(image.width, image.height, 8, palette, [&](int x, int y) {
    return image.indices[size_t(y) * size_t(image.width) + size_t(x)];
  });
}

}  // namespace tavrin::bkgnd
