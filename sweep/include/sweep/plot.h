// The sweep's picture: one mean curve per condition over its 5th-95th percentile band,
// on the axes of Tavrin's chart (generations 0 to those run, 70 by default; mean fitness
// 0.0-1.0). The picture is
// laid out once as a list of shapes and texts, and that one list is written as SVG or
// drawn into a PNG, so both show the same thing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sweep/condition.h"

namespace sweep {

struct Colour {
  uint8_t r, g, b;
};

struct PlotCurve {
  int16_t percent = 0;
  // The legend's words for the curve: "P %", then what else tells it from the others.
  std::string legend;
  std::vector<float> mean, p05, p95;  // one value per generation
  // The last generation's 95 % interval of the mean, as the summary writes it (empty for a
  // single run); filled where that generation is summarised.
  std::optional<double> lastCiLow, lastCiHigh;

  PlotCurve() = default;
  explicit PlotCurve(int generations)
      : mean(std::size_t(generations)),
        p05(std::size_t(generations)),
        p95(std::size_t(generations)) {}
  int generations() const { return int(mean.size()); }
};

// "P %", then each of the condition's columns: "50 %, cut 10, ones".
std::string legendOf(const Condition& condition);
// The columns alone, "cut 10, ones"; empty when the condition has none.
std::string settingsLegendOf(const Condition& condition);
// A count as the pictures and headings write it, thousands grouped: "65,536".
std::string countText(std::size_t count);

// A percentage's colour, the same in every sweep: viridis from 0 to 99 %, its palest end
// left out so that every curve shows on white.
Colour colourOfPercent(int percent);
// The dash pattern of the i-th curve, cycling solid, dashed, dotted and dash-dot, so that
// curves of like colour differ in greyscale.
std::vector<double> dashOf(std::size_t i);

struct PlotData {
  std::vector<PlotCurve> curves;  // in the order of the legend
  std::size_t runsPerPercent = 0;
  // Whether curves differ in more than the percentage: the legend and the subtitle then
  // speak of conditions.
  bool conditions = false;
  // What the picture carries about itself: its title and description (the settings, the
  // command). Empty ones are left out.
  std::string title, description, command;
  // The settings every curve shares that differ from the program's rule ("cut 3"), shown
  // under the legend's title so that two pictures that differ in them do not look alike.
  std::vector<std::string> held;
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
  // Dash and gap lengths in pixels along a stroked line, repeating; empty: solid.
  std::vector<double> dash;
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
  // SVG <title> and <desc>; the PNG's Title, Description and Comment (the command) text.
  std::string title, description, command;
  std::vector<Shape> shapes;  // drawn in order, under the labels
  std::vector<Label> labels;
};

Picture layOutPlot(const PlotData& data);

// The result against the percentage: the last generation's mean with its 95 % interval per
// condition, one series per combination of the other settings; with a reach threshold a
// second panel of the median generation of reaching it with its order-statistic interval.
struct EndPoint {
  int16_t percent = 0;
  std::string series;  // the settings that tell the series apart; empty for one series
  double mean = 0;
  std::optional<double> ciLow, ciHigh;
  std::size_t runs = 0, reached = 0;
  std::optional<double> median, medianLow, medianHigh;  // generations; empty when none reached
};
struct EndData {
  std::vector<EndPoint> points;  // in the sweep's order of conditions
  std::optional<double> threshold;
  int lastGeneration = kGenerations - 1;  // the generation whose mean is shown (the longest)
  std::size_t runsPerPercent = 0;
  std::string title, description, command;
  std::vector<std::string> held;  // as PlotData's
};
Picture layOutEndPlot(const EndData& data);

// Plain SVG 1.1 text.
std::string renderSvg(const Picture& picture);

// PNG bytes (8-bit RGB), drawn with FreeType from the font file's bytes (Liberation Sans).
// False with a one-line reason when the font or the encoder fails.
bool renderPng(const Picture& picture, std::span<const unsigned char> font,
               std::vector<unsigned char>& png, std::string& error);

}  // namespace sweep
