// The sweep's picture: one mean curve per condition over its 5th-95th percentile band,
// on the axes of Tavrin's chart (generations 0 to those run, 70 by default; mean fitness
// 0.0-1.0). The picture is
// laid out once as a list of shapes and texts, and that one list is written as SVG or
// drawn into a PNG, so both show the same thing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sweep/condition.h"

namespace sweep {

struct PlotCurve {
  int16_t percent = 0;
  // The legend's words for the curve: "P %", then what else tells it from the others.
  std::string legend;
  std::vector<float> mean, p05, p95;  // one value per generation

  PlotCurve() = default;
  explicit PlotCurve(int generations)
      : mean(std::size_t(generations)),
        p05(std::size_t(generations)),
        p95(std::size_t(generations)) {}
  int generations() const { return int(mean.size()); }
};

// "P %", then each of the condition's columns: "50 %, cut 10, ones".
std::string legendOf(const Condition& condition);

struct PlotData {
  std::vector<PlotCurve> curves;  // in the order of the legend
  std::size_t runsPerPercent = 0;
  // Whether curves differ in more than the percentage: the legend and the subtitle then
  // speak of conditions.
  bool conditions = false;
};

struct Colour {
  uint8_t r, g, b;
};

struct Point {
  double x, y;  // pixels, y growing downward
};

struct Shape {
  enum class Element { Path, Polygon, Polyline };  // the SVG element it becomes
  Element element;
  std::vector<Point> points;
  Colour colour;
  double opacity = 1;
  double strokeWidth = 0;  // 0: filled
};

struct Label {
  enum class Anchor { Start, Middle, End };
  std::string text;  // UTF-8
  Point at;          // the start, middle or end of the baseline
  double size;       // pixels
  Colour colour;
  Anchor anchor = Anchor::Start;
  bool readsDownward = false;  // turned a quarter turn clockwise, tops toward the plot
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Shape> shapes;  // drawn in order, under the labels
  std::vector<Label> labels;
};

Picture layOutPlot(const PlotData& data);

// Plain SVG 1.1 text.
std::string renderSvg(const Picture& picture);

// PNG bytes (8-bit RGB), drawn with FreeType from the font file's bytes (Liberation Sans).
// False with a one-line reason when the font or the encoder fails.
bool renderPng(const Picture& picture, std::span<const unsigned char> font,
               std::vector<unsigned char>& png, std::string& error);

}  // namespace sweep
