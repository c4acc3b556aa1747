// Laying out the sweep's picture and writing it as SVG.
#include "sweep/plot.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "sweep/condition.h"

namespace sweep {
namespace {

// Lays out two charts as plain lists of shapes and labels in pixel coordinates, and writes such a
// list as SVG text. layOutPlot draws fitness curves over the generations; layOutEndPlot draws the
// last generation against the percentage, with a second panel when a threshold is given. Both fill
// a Picture whose order is its stacking order, as renderSvg writes shapes in sequence and then the
// labels over them. A stroke width of 0 marks a filled shape, anything above it an outline.
// Colours, dashes and markers are chosen by percentage or index, so a curve and its legend entry
// agree.
constexpr int kWidth = 1280, kHeight = 800;
// The plot frame; 870 and 560 pixels divide evenly by the five divisions of each axis.
constexpr double kLeft = 130, kTop = 120, kRight = 1000, kBottom = 680;
// The legend column starts 40 pixels right of the frame and has 240 pixels up to the picture's
// edge.
constexpr double kLegendX = 1040;
constexpr int kDivisions = 5;
constexpr double kYMax = 1;

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kGrey{90, 90, 90};
constexpr Colour kGrid{224, 224, 224};

// Okabe and Ito's colours, told apart with every kind of colour blindness; yellow last, as
// it is the faintest on white. The end picture's series take them.
constexpr Colour kOkabeIto[] = {{0, 114, 178}, {213, 94, 0},   {0, 158, 115}, {204, 121, 167},
                                {230, 159, 0}, {86, 180, 233}, {0, 0, 0},     {240, 228, 66}};
// Percentages take an ordered scale: viridis, which stays readable without colour vision
// (its lightness climbs with the percentage); its palest end is left out so that every
// curve shows on white.
constexpr Colour kViridis[] = {{68, 1, 84},    {71, 45, 123},  {59, 82, 139}, {44, 114, 142},
                               {33, 145, 140}, {40, 174, 128}, {94, 201, 98}, {173, 220, 48}};

// Blends linearly between the two neighbouring entries; t runs from 0 to 1 and must not be
// negative, as it becomes an unsigned index. For t = 0.5, scaled is 3.5, so entries 3 and 4 are
// mixed half and half to (39, 130, 141).
Colour viridisAt(double t) {
  const double scaled = t * double(std::size(kViridis) - 1);
  auto i = std::size_t(scaled);
  // At t = 1 the index is 7, the last entry, which has no neighbour to blend with.
  if (i >= std::size(kViridis) - 1) return kViridis[std::size(kViridis) - 1];
  const double f = scaled - double(i);
  auto mix = [f](uint8_t a, uint8_t b) {
    // Never negative; the published pictures were made with this rounding.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    return uint8_t(double(a) + f * (double(b) - double(a)) + 0.5);
  };
  return {mix(kViridis[i].r, kViridis[i + 1].r), mix(kViridis[i].g, kViridis[i + 1].g),
          mix(kViridis[i].b, kViridis[i + 1].b)};
}

// Pixel rows count downwards, so fitness 0 lies at 680, 0.5 at 400 and 1 at 120.
double yOf(double fitness) { return kBottom - fitness / kYMax * (kBottom - kTop); }

// The pattern must take exactly one double; text beyond 31 characters is cut.
std::string format(const char* pattern, double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

Shape line(Point a, Point b, Colour colour, double width) {
  return {Shape::Element::Polyline, {a, b}, colour, 1, width, {}};
}

// The zero stroke width makes renderSvg fill the box instead of outlining it.
Shape box(double x, double y, double w, double h, Colour colour, double opacity) {
  return {Shape::Element::Polygon,
          {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}},
          colour,
          opacity,
          0,
          {}};
}

// Fewer curves than this get a legend entry each; more, a scale from the first to the last.
constexpr std::size_t kDiscreteCurves = std::size(kOkabeIto);

// The settings held for every run, a line each under "All runs:" from the baseline y in the
// legend's column; the height they take, 0 for none.
double addHeld(Picture& p, const std::vector<std::string>& held, double y) {
  if (held.empty()) return 0;
  constexpr double kLine = 24;
  p.labels.push_back({"All runs:", {kLegendX, y}, 18, kBlack});
  for (std::size_t i = 0; i < held.size(); ++i)
    p.labels.push_back({held[i], {kLegendX + 12, y + kLine * double(i + 1)}, 18, kBlack});
  // One line for the heading, one for each setting and 12 pixels of space: three settings take 24
  // * 4 + 12 = 108 pixels. Callers add this to the positions of what follows.
  return kLine * double(held.size() + 1) + 12;
}

}  // namespace

// Dividing by 99 puts the last colour at 99 %, and the clamp gives 100 % that same colour.
Colour colourOfPercent(int percent) { return viridisAt(double(std::clamp(percent, 0, 99)) / 99); }

// Lengths alternate between dash and gap, and an empty list is a solid line. The patterns repeat
// after four, so indices 0 and 4 are both solid.
std::vector<double> dashOf(std::size_t i) {
  switch (i % 4) {
    case 1: return {16, 8};
    case 2: return {2, 8};
    case 3: return {16, 6, 2, 6};
    default: return {};
  }
}

std::string countText(std::size_t count) {
  std::string digits = std::to_string(count), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three, but not at the start: 1234567
    // gets one before the 2 and one before the 5, giving 1,234,567.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The comma is left out when no setting is marked, so the legend is then just the percentage.
std::string legendOf(const Condition& condition) {
  const std::string settings = settingsLegendOf(condition);
  return std::to_string(condition.percent) + " %" + (settings.empty() ? "" : ", " + settings);
}

std::string settingsLegendOf(const Condition& condition) {
  std::string out;
  for (int k = 0; k < kModelSettingCount; ++k) {
    // Bit k of columns marks setting k as one to name: a value of 5, binary 101, names settings 0
    // and 2. With no bit set the text stays empty, which legendOf relies on.
    if (!(condition.columns >> k & 1)) continue;
    const auto setting = ModelSetting(k);
    if (!out.empty()) out += ", ";
    // The fitness and crossover are words of their own; numbers say what they count.
    if (setting != ModelSetting::Fitness && setting != ModelSetting::Crossover)
      (out += columnOf(setting)) += ' ';
    appendSettingValue(out, setting, condition.model);
  }
  return out;
}

// The order of the pushes decides what covers what: grid and frame first, then bands, their edges,
// the curves and last the legend. Moving a block changes the picture even if its coordinates stay
// the same.
Picture layOutPlot(const PlotData& data) {
  // The axis spans the generations run, as Tavrin's chart spans its 70.
  int generations = 1;
  // Starting from 1 keeps xOf from dividing by zero when the curves hold no generations.
  for (const PlotCurve& c : data.curves) generations = std::max(generations, c.generations());
  if (data.curves.empty()) generations = kGenerations;
  const auto xMax = double(generations);
  // With 70 generations, generation 35 falls at 565. The last entry is generation 69, at about
  // 987.6, so curves stop a little short of the frame's right edge.
  const auto xOf = [xMax](double generation) {
    return kLeft + generation / xMax * (kRight - kLeft);
  };
  const auto legendText = [](const PlotCurve& c) {
    return c.legend.empty() ? std::to_string(c.percent) + " %" : c.legend;
  };
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  p.title = data.title;
  p.description = data.description;
  p.command = data.command;
  const std::size_t n = data.curves.size();
  // Eight curves still count as few; nine switch to thinner lines, fainter bands and the scale in
  // place of single entries.
  const bool discrete = n <= kDiscreteCurves;
  // The colour follows the percentage and not the index, so curves of one percentage share a
  // colour and the dash tells them apart.
  auto colourOf = [&](std::size_t i) { return colourOfPercent(data.curves[i].percent); };

  p.labels.push_back({"Mean Fitness per generation", {kLeft, 58}, 34, kBlack});
  const std::string runs = countText(data.runsPerPercent);
  p.labels.push_back({runs + (data.runsPerPercent == 1 ? " run" : " runs") +
                          (data.conditions ? " per condition" : " per percentage") +
                          ": the mean, shaded from the 5th to the 95th percentile",
                      {kLeft, 96},
                      22,
                      kGrey});

  // Grid, ticks and their labels as Tavrin's chart has them: six each, "%1.0f" and "%1.1f".
  for (int i = 0; i <= kDivisions; ++i) {
    const double x = kLeft + (kRight - kLeft) * i / kDivisions;
    const double y = kBottom - (kBottom - kTop) * i / kDivisions;
    // At i = 0 the grid lines would lie on the axes, which the frame draws in black further down.
    if (i > 0) {
      p.shapes.push_back(line({x, kTop}, {x, kBottom}, kGrid, 2));
      p.shapes.push_back(line({kLeft, y}, {kRight, y}, kGrid, 2));
    }
    p.shapes.push_back(line({x, kBottom}, {x, kBottom + 8}, kBlack, 2));
    p.shapes.push_back(line({kLeft - 8, y}, {kLeft, y}, kBlack, 2));
    // Labels are rounded to whole generations while ticks stay evenly spaced: 70 generations give
    // 14, 28 and so on, but 72 put the first tick at 14.4 and label it 14.
    p.labels.push_back({format("%1.0f", xMax * i / kDivisions),
                        {x, kBottom + 36},
                        24,
                        kBlack,
                        Label::Anchor::Middle});
    p.labels.push_back({format("%1.1f", kYMax * i / kDivisions),
                        {kLeft - 16, y + 8},
                        24,
                        kBlack,
                        Label::Anchor::End});
  }
  p.shapes.push_back({Shape::Element::Polyline,
                      {{kLeft, kTop}, {kLeft, kBottom}, {kRight, kBottom}},
                      kBlack,
                      1,
                      2,
                      {}});
  p.labels.push_back(
      {"Generations", {(kLeft + kRight) / 2, kBottom + 84}, 28, kBlack, Label::Anchor::Middle});
  p.labels.push_back(
      {"Mean Fitness", {40, (kTop + kBottom) / 2}, 28, kBlack, Label::Anchor::Middle, true});

  // Bands first, so that no band hides a curve. Series entry g is generation g, 0..G-1.
  // Light fills, each with a thin edge of its curve's colour and dash, so that overlapping
  // bands still show where each ends.
  const double bandOpacity = discrete ? 0.12 : 0.05;
  for (std::size_t i = 0; i < n; ++i) {
    const PlotCurve& c = data.curves[i];
    Shape band{Shape::Element::Polygon, {}, colourOf(i), bandOpacity, 0, {}};
    // The outline runs along the 95th percentile from left to right and returns along the 5th from
    // right to left. For three generations that is 0, 1, 2, 2, 1, 0; taking the second edge
    // forwards would make the polygon cross itself.
    for (int g = 0; g < c.generations(); ++g) band.points.push_back({xOf(g), yOf(c.p95[g])});
    for (int g = c.generations() - 1; g >= 0; --g) band.points.push_back({xOf(g), yOf(c.p05[g])});
    p.shapes.push_back(std::move(band));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const PlotCurve& c = data.curves[i];
    for (const std::vector<float>* edge : {&c.p05, &c.p95}) {
      // Inside this loop the name line means this shape and hides the helper function of that
      // name.
      Shape line{Shape::Element::Polyline, {}, colourOf(i), 0.5, 1, dashOf(i)};
      for (int g = 0; g < c.generations(); ++g)
        line.points.push_back({xOf(g), yOf((*edge)[std::size_t(g)])});
      p.shapes.push_back(std::move(line));
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const PlotCurve& c = data.curves[i];
    // A Path rather than a Polyline, because renderSvg gives paths round ends and joins.
    Shape curve{Shape::Element::Path, {}, colourOf(i), 1, discrete ? 4.0 : 2.0, dashOf(i)};
    for (int g = 0; g < c.generations(); ++g) curve.points.push_back({xOf(g), yOf(c.mean[g])});
    p.shapes.push_back(std::move(curve));
  }

  // Legend: one entry per curve, or for many curves a scale from the first to the last.
  // Conditions' names are longer than a percentage: smaller, to stay inside the picture.
  p.labels.push_back(
      {data.conditions ? "Condition" : "Sexual %", {kLegendX, kTop + 16}, 26, kBlack});
  const double legendSize = data.conditions ? 16 : 24;
  // The held settings stand between the heading and the entries; their height pushes the entries
  // or the scale down, and is 0 when there are none.
  const double heldHeight = addHeld(p, data.held, kTop + 46);
  if (discrete) {
    for (std::size_t i = 0; i < n; ++i) {
      const double y = kTop + 58 + heldHeight + 44 * double(i);
      // The swatch repeats the band's opacity and the sample line the curve's colour and dash, so
      // an entry looks like what it names.
      p.shapes.push_back(box(kLegendX, y - 12, 44, 24, colourOf(i), bandOpacity));
      Shape sample = line({kLegendX, y}, {kLegendX + 44, y}, colourOf(i), 4);
      sample.dash = dashOf(i);
      p.shapes.push_back(std::move(sample));
      p.labels.push_back({legendText(data.curves[i]), {kLegendX + 58, y + 9}, legendSize, kBlack});
    }
  } else {
    // The bar gives up what the held settings take, so it ends at 604 either way. With 22 curves
    // and no held settings, each slice is 20 pixels high.
    const double barTop = kTop + 44 + heldHeight, barHeight = 440 - heldHeight,
                 step = barHeight / double(n);
    // The extra half pixel makes neighbouring slices overlap, so no seam of background shows
    // between them.
    for (std::size_t i = 0; i < n; ++i)
      p.shapes.push_back(box(kLegendX, barTop + step * double(i), 36, step + 0.5, colourOf(i), 1));
    constexpr int kScaleLabels = 5;
    for (int k = 0; k < kScaleLabels; ++k) {
      // Integer division spreads the five labels from the first curve to the last: for ten curves
      // they go to 0, 2, 4, 6 and 9. This branch has at least nine curves, so no index comes
      // twice.
      const std::size_t i = (n - 1) * std::size_t(k) / (kScaleLabels - 1);
      const double y = barTop + step * (double(i) + 0.5);
      p.shapes.push_back(line({kLegendX + 36, y}, {kLegendX + 44, y}, kBlack, 2));
      p.labels.push_back({legendText(data.curves[i]), {kLegendX + 52, y + 8}, legendSize, kBlack});
    }
  }
  return p;
}

namespace {

// A tick step of 1, 2 or 5 times a power of ten that divides span into at most six parts.
double tickStep(double span, double smallest) {
  // Candidates grow through 1, 2 and 5 times the step, then the step grows tenfold. A span of 55
  // with a smallest step of 1 gives 55, 27.5 and 11 parts, then 5.5 at a step of 10, which is
  // taken. The smallest step must be above zero and the span finite, or the loop would not end.
  double step = smallest;
  for (;;) {
    for (const double m : {1.0, 2.0, 5.0})
      if (span / (step * m) <= 6) return step * m;
    step *= 10;
  }
}

// The decimals a tick label needs to show its step.
int decimalsOf(double step) {
  int d = 0;
  // Counts the tenfold steps needed to reach 1: 0.005 becomes 0.05, 0.5 and 5, so three decimals.
  // Comparing with 0.999 absorbs the rounding of repeated multiplication, and six decimals is the
  // limit.
  for (double s = step; s < 0.999 && d < 6; s *= 10) ++d;
  return d;
}

// Maps values to pixel rows, low to bottom and high to top. The two values must differ, or yOf
// divides by zero; axisOver sees to that. Values outside the range are not clamped and land
// outside the panel.
struct Axis {
  double low, high, step;
  double top, bottom;  // pixels
  double yOf(double v) const { return bottom - (v - low) / (high - low) * (bottom - top); }
};

// Widens a range that is too narrow before choosing the step, so a single value still gets an
// axis: 0.5 alone with a smallest step of 0.001 becomes 0.499 to 0.501. Both ends are then moved
// outwards to whole steps.
Axis axisOver(double low, double high, double smallestStep, double top, double bottom) {
  if (high - low < smallestStep) {
    low -= smallestStep;
    high += smallestStep;
  }
  const double step = tickStep(high - low, smallestStep);
  // Whole steps around the values; multiplied out rather than floored, the same everywhere.
  long long first = 0, last = 0;
  while (double(first) * step > low) --first;
  while (double(first + 1) * step <= low) ++first;
  // first is now the largest whole step not above low, and last climbs from there until it reaches
  // high. Values from 0.512 to 0.547 take a step of 0.01, so first is 51, last is 55 and the axis
  // runs from 0.51 to 0.55.
  last = first;
  while (double(last) * step < high) ++last;
  return {double(first) * step, double(last) * step, step, top, bottom};
}

// The marker of the s-th series: square, diamond, triangle up, triangle down.
Shape marker(std::size_t s, Point at, Colour colour) {
  const double r = 7, x = at.x, y = at.y;
  std::vector<Point> points;
  // The shapes repeat after four, in step with dashOf, so series 0 and 4 share both marker and
  // dash and differ by colour.
  switch (s % 4) {
    case 0: points = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}; break;
    case 1: points = {{x, y - r - 2}, {x + r + 2, y}, {x, y + r + 2}, {x - r - 2, y}}; break;
    case 2: points = {{x, y - r - 2}, {x + r + 1, y + r}, {x - r - 1, y + r}}; break;
    default: points = {{x - r - 1, y - r}, {x + r + 1, y - r}, {x, y + r + 2}}; break;
  }
  return {Shape::Element::Polygon, std::move(points), colour, 1, 0, {}};
}

// Draws the grid, ticks, frame and title of one panel over a fixed range of 0 to 100 %, a tick
// each 20 %. The upper of two panels leaves out the numbers, as the lower one shows them for both.
void addPanel(Picture& p, const Axis& y, const std::string& yTitle, bool xLabels) {
  const double xMax = 100;
  for (int i = 0; i <= kDivisions; ++i) {
    const double x = kLeft + (kRight - kLeft) * i / kDivisions;
    if (i > 0) p.shapes.push_back(line({x, y.top}, {x, y.bottom}, kGrid, 2));
    p.shapes.push_back(line({x, y.bottom}, {x, y.bottom + 8}, kBlack, 2));
    if (xLabels)
      p.labels.push_back({format("%1.0f", xMax * i / kDivisions),
                          {x, y.bottom + 36},
                          24,
                          kBlack,
                          Label::Anchor::Middle});
  }
  const int decimals = decimalsOf(y.step);
  for (int i = 0;; ++i) {
    const double v = y.low + y.step * i;
    // Half a step of tolerance keeps the top tick when rounding lands it slightly above high. On
    // an axis from 0.51 to 0.55 the loop ends at 0.56, which is past 0.555.
    if (v > y.high + y.step / 2) break;
    const double py = y.yOf(v);
    if (i > 0) p.shapes.push_back(line({kLeft, py}, {kRight, py}, kGrid, 2));
    p.shapes.push_back(line({kLeft - 8, py}, {kLeft, py}, kBlack, 2));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    p.labels.push_back({text, {kLeft - 16, py + 8}, 22, kBlack, Label::Anchor::End});
  }
  p.shapes.push_back({Shape::Element::Polyline,
                      {{kLeft, y.top}, {kLeft, y.bottom}, {kRight, y.bottom}},
                      kBlack,
                      1,
                      2,
                      {}});
  p.labels.push_back(
      {yTitle, {40, (y.top + y.bottom) / 2}, 24, kBlack, Label::Anchor::Middle, true});
}

}  // namespace

// The threshold decides the layout: without one a single panel fills the frame, with one the means
// move to the upper part and the medians get a panel below. Both panels are drawn before any
// series, so the grid stays beneath the data.
Picture layOutEndPlot(const EndData& data) {
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  p.title = data.title;
  p.command = data.command;
  p.description = data.description;
  const bool reach = data.threshold.has_value();
  {
    std::string method =
        "The last generation's mean of each condition with its 95 % interval from Student's t";
    // This describes intervals that arrive ready in the data. As an example of the rule, n = 10
    // gives P(X < 2) = 11/1024, about 0.011, and P(X < 3) = 56/1024, about 0.055, so k is 2 and
    // the interval runs from the 2nd to the 9th value.
    if (reach)
      method +=
          "; below, the median generation at which the runs that reach the threshold first "
          "do, with the 95 % order-statistic interval of a median: the k-th and (n+1-k)-th of "
          "the n sorted generations, k the largest with P(Binomial(n, 1/2) < k) <= 0.025 (for "
          "n below 6 the whole range, which covers less)";
    method += ".";
    (p.description += p.description.empty() ? "" : "\n") += method;
  }

  // The series in order of first appearance, and each one's points by percentage.
  std::vector<std::string> series;
  // The position in this list selects a series' colour, dash, marker and legend row, so the order
  // of the points decides how each series looks.
  for (const EndPoint& e : data.points)
    if (std::find(series.begin(), series.end(), e.series) == series.end())
      series.push_back(e.series);
  const auto seriesIndex = [&](const EndPoint& e) {
    return std::size_t(std::find(series.begin(), series.end(), e.series) - series.begin());
  };
  const auto xOf = [](double percent) { return kLeft + percent / 100 * (kRight - kLeft); };

  const std::string g = std::to_string(data.lastGeneration);
  p.labels.push_back(
      {"Mean Fitness at generation " + g + " against the sexual %", {kLeft, 58}, 30, kBlack});
  const std::string runs = countText(data.runsPerPercent);
  p.labels.push_back({runs + (data.runsPerPercent == 1 ? " run" : " runs") +
                          " per condition: the mean with its 95 % interval" +
                          (reach ? "; below, the median generation of reaching it" : ""),
                      {kLeft, 96},
                      20,
                      kGrey});

  // With two panels the upper one spans 120 to 380 and the lower one 450 to 680.
  const double panelBottom = reach ? 380 : kBottom;
  // Starts at the opposite ends of 0 to 1 so that the first point sets both: a lone mean of 0.6
  // without an interval gives 0.6 and 0.6, which axisOver then widens. A missing interval end
  // counts as the mean itself.
  double low = 1, high = 0;
  for (const EndPoint& e : data.points) {
    low = std::min({low, e.mean, e.ciLow.value_or(e.mean)});
    high = std::max({high, e.mean, e.ciHigh.value_or(e.mean)});
  }
  if (data.points.empty()) low = 0, high = 1;
  const Axis meanAxis = axisOver(low, high, 0.001, kTop, panelBottom);
  addPanel(p, meanAxis, "Mean Fitness", !reach);
  std::optional<Axis> reachAxis;
  if (reach) {
    double rl = 1e300, rh = -1e300;
    for (const EndPoint& e : data.points)
      if (e.median) {
        rl = std::min(rl, e.medianLow.value_or(*e.median));
        rh = std::max(rh, e.medianHigh.value_or(*e.median));
      }
    // The bounds are still crossed when no point has a median; the panel then shows the whole run
    // from generation 0.
    if (rl > rh) rl = 0, rh = double(data.lastGeneration);
    // The smallest step of 1 keeps the ticks on whole generations.
    reachAxis = axisOver(std::max(0.0, rl), rh, 1, 450, kBottom);
    addPanel(p, *reachAxis, "Generation reaching " + format("%g", *data.threshold), true);
  }
  p.labels.push_back(
      {"Sexual %", {(kLeft + kRight) / 2, kBottom + 84}, 28, kBlack, Label::Anchor::Middle});

  // Per series: the joining line under its error bars and markers.
  const auto drawSeries = [&](const Axis& axis, bool medians) {
    for (std::size_t s = 0; s < series.size(); ++s) {
      // Colours repeat after eight series while dashes and markers repeat after four, so the ninth
      // series looks like the first.
      const Colour colour = kOkabeIto[s % std::size(kOkabeIto)];
      std::vector<const EndPoint*> points;
      for (const EndPoint& e : data.points)
        if (seriesIndex(e) == s && (!medians || e.median)) points.push_back(&e);
      // The joining line runs through the points in this order, so they must go from left to
      // right; points of equal percentage keep the order of the data.
      std::stable_sort(points.begin(), points.end(), [](const EndPoint* a, const EndPoint* b) {
        return a->percent < b->percent;
      });
      // Reading the median is valid because points without one were left out when the list was
      // filled for the lower panel.
      const auto valueOf = [&](const EndPoint* e) { return medians ? *e->median : e->mean; };
      if (points.size() > 1) {
        Shape join{Shape::Element::Path, {}, colour, 0.7, 2, dashOf(s)};
        for (const EndPoint* e : points)
          join.points.push_back({xOf(e->percent), axis.yOf(valueOf(e))});
        p.shapes.push_back(std::move(join));
      }
      for (const EndPoint* e : points) {
        const std::optional<double> lo = medians ? e->medianLow : e->ciLow;
        const std::optional<double> hi = medians ? e->medianHigh : e->ciHigh;
        const double x = xOf(e->percent);
        // A bar needs both ends; with either missing, the marker stands alone.
        if (lo && hi) {
          p.shapes.push_back(line({x, axis.yOf(*lo)}, {x, axis.yOf(*hi)}, colour, 2));
          p.shapes.push_back(line({x - 6, axis.yOf(*lo)}, {x + 6, axis.yOf(*lo)}, colour, 2));
          p.shapes.push_back(line({x - 6, axis.yOf(*hi)}, {x + 6, axis.yOf(*hi)}, colour, 2));
        }
        p.shapes.push_back(marker(s, {x, axis.yOf(valueOf(e))}, colour));
      }
    }
  };
  drawSeries(meanAxis, false);
  if (reachAxis) drawSeries(*reachAxis, true);

  // A single series without a name needs no legend, and the held settings then move up into the
  // place of its heading.
  const bool legend = series.size() > 1 || (!series.empty() && !series.front().empty());
  const double heldHeight = addHeld(p, data.held, legend ? kTop + 46 : kTop + 16);
  if (legend) {
    p.labels.push_back({"Series", {kLegendX, kTop + 16}, 26, kBlack});
    for (std::size_t s = 0; s < series.size(); ++s) {
      const double y = kTop + 58 + heldHeight + 40 * double(s);
      const Colour colour = kOkabeIto[s % std::size(kOkabeIto)];
      Shape sample = line({kLegendX, y}, {kLegendX + 44, y}, colour, 2);
      sample.dash = dashOf(s);
      p.shapes.push_back(std::move(sample));
      p.shapes.push_back(marker(s, {kLegendX + 22, y}, colour));
      // An unnamed series beside others still needs a text to be told by.
      p.labels.push_back(
          {series[s].empty() ? "as the program" : series[s], {kLegendX + 58, y + 6}, 16, kBlack});
    }
  }
  return p;
}

namespace {

// The buffer fits exactly: the hash sign, six hexadecimal digits and the closing zero.
std::string colourText(Colour c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

// Coordinates are kept to a hundredth of a pixel, so 987.5714 becomes 987.57. Opacities pass
// through here too: 0.05 survives, but 0.004 would turn into 0.00.
std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

std::string escapeXml(const std::string& text) {
  std::string out;
  // Going character by character, the ampersand of an entity just written is not escaped again.
  // Quotes stay as they are, so the result belongs between tags and not in an attribute. The
  // unsigned cast lets the bytes of UTF-8 letters through, which could otherwise count as negative
  // and become question marks.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // XML 1.0 holds no other control characters.
      default: out += (unsigned char)c < 0x20 && c != '\n' && c != '\t' ? '?' : c;
    }
  }
  return out;
}

}  // namespace

// Builds the document in one string: title and description, a white background, the shapes in
// their given order, then the labels, so text lies over everything drawn.
std::string renderSvg(const Picture& picture) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string w = std::to_string(picture.width), h = std::to_string(picture.height);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" +
         h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  if (!picture.title.empty()) out += "<title>" + escapeXml(picture.title) + "</title>\n";
  std::string desc = picture.description;
  // The command goes on a line of its own after the description, or stands first when there is
  // none.
  if (!picture.command.empty()) (desc += desc.empty() ? "" : "\n") += "Command: " + picture.command;
  if (!desc.empty()) out += "<desc>" + escapeXml(desc) + "</desc>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
  for (const Shape& s : picture.shapes) {
    std::string points;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      // Paths are written as "M1.00 2.00 L3.00 4.00", the other two elements as "1.00,2.00
      // 3.00,4.00".
      if (s.element == Shape::Element::Path)
        points += i == 0 ? "M" : " L";
      else if (i > 0)
        points += ' ';
      points += number(s.points[i].x) + (s.element == Shape::Element::Path ? " " : ",") +
                number(s.points[i].y);
    }
    // A shape is either outlined or filled, never both. The explicit fill of none matters, as SVG
    // would otherwise fill an open line with black.
    std::string paint = s.strokeWidth > 0 ? "fill=\"none\" stroke=\"" + colourText(s.colour) +
                                                "\" stroke-width=\"" + number(s.strokeWidth) + "\""
                                          : "fill=\"" + colourText(s.colour) + "\"";
    if (s.strokeWidth > 0 && !s.dash.empty()) {
      paint += " stroke-dasharray=\"";
      for (std::size_t i = 0; i < s.dash.size(); ++i) (paint += i ? " " : "") += number(s.dash[i]);
      paint += '"';
    }
    // Full opacity is SVG's default and is left out; below it, the attribute has to match
    // whichever of stroke or fill was painted.
    if (s.opacity < 1)
      paint += (s.strokeWidth > 0 ? " stroke-opacity=\"" : " fill-opacity=\"") + number(s.opacity) +
               "\"";
    switch (s.element) {
      // Curves have round ends and joins, lines square ones, as in the PNG.
      case Shape::Element::Path:
        out.append("<path d=\"").append(points).append("\" ").append(paint);
        out += " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
        break;
      case Shape::Element::Polygon:
        out.append("<polygon points=\"").append(points).append("\" ").append(paint).append("/>\n");
        break;
      case Shape::Element::Polyline:
        out.append("<polyline points=\"").append(points).append("\" ").append(paint).append("/>\n");
        break;
    }
  }
  for (const Label& l : picture.labels) {
    const char* anchor = l.anchor == Label::Anchor::Start    ? "start"
                         : l.anchor == Label::Anchor::Middle ? "middle"
                                                             : "end";
    out += "<text x=\"" + number(l.at.x) + "\" y=\"" + number(l.at.y) +
           "\" font-family=\"Liberation Sans, Arial, Helvetica, sans-serif\" font-size=\"" +
           number(l.size) + "\" fill=\"" + colourText(l.colour) + "\" text-anchor=\"" + anchor +
           "\"";
    // A quarter turn clockwise about the label's own point, so the text reads downwards and its
    // anchor stays in place.
    if (l.readsDownward)
      out += " transform=\"rotate(90 " + number(l.at.x) + " " + number(l.at.y) + ")\"";
    out += ">" + escapeXml(l.text) + "</text>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace sweep
