// Laying out the sweep's picture and writing it as SVG.
#include "sweep/plot.h"

#include <algorithm>
#include <cstdio>

#include "sweep/condition.h"

namespace sweep {
namespace {

constexpr int kWidth = 1280, kHeight = 800;
// The plot frame; 870 and 560 pixels divide evenly by the five divisions of each axis.
constexpr double kLeft = 130, kTop = 120, kRight = 1000, kBottom = 680;
constexpr double kLegendX = 1040;
constexpr int kDivisions = 5;
constexpr double kYMax = 1;

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kGrey{90, 90, 90};
constexpr Colour kGrid{224, 224, 224};

// Okabe and Ito's colours, told apart with every kind of colour blindness; yellow last, as
// it is the faintest on white.
constexpr Colour kOkabeIto[] = {{0, 114, 178}, {213, 94, 0},   {0, 158, 115}, {204, 121, 167},
                                {230, 159, 0}, {86, 180, 233}, {0, 0, 0},     {240, 228, 66}};
// More curves than that take an ordered scale: viridis, which stays readable without
// colour vision; its palest end is left out so that every curve shows on white.
constexpr Colour kViridis[] = {{68, 1, 84},    {71, 45, 123},  {59, 82, 139}, {44, 114, 142},
                               {33, 145, 140}, {40, 174, 128}, {94, 201, 98}, {173, 220, 48}};

Colour viridisAt(double t) {
  const double scaled = t * double(std::size(kViridis) - 1);
  auto i = std::size_t(scaled);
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

double yOf(double fitness) { return kBottom - fitness / kYMax * (kBottom - kTop); }

std::string format(const char* pattern, double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

Shape line(Point a, Point b, Colour colour, double width) {
  return {Shape::Element::Polyline, {a, b}, colour, 1, width};
}

Shape box(double x, double y, double w, double h, Colour colour, double opacity) {
  return {Shape::Element::Polygon,
          {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}},
          colour,
          opacity,
          0};
}

}  // namespace

std::string legendOf(const Condition& condition) {
  std::string out = std::to_string(condition.percent) + " %";
  for (int k = 0; k < kModelSettingCount; ++k) {
    if (!(condition.columns >> k & 1)) continue;
    const auto setting = ModelSetting(k);
    out += ", ";
    // The fitness and crossover are words of their own; numbers say what they count.
    if (setting != ModelSetting::Fitness && setting != ModelSetting::Crossover)
      (out += columnOf(setting)) += ' ';
    appendSettingValue(out, setting, condition.model);
  }
  return out;
}

Picture layOutPlot(const PlotData& data) {
  // The axis spans the generations run, as Tavrin's chart spans its 70.
  int generations = 1;
  for (const PlotCurve& c : data.curves) generations = std::max(generations, c.generations());
  if (data.curves.empty()) generations = kGenerations;
  const auto xMax = double(generations);
  const auto xOf = [xMax](double generation) {
    return kLeft + generation / xMax * (kRight - kLeft);
  };
  const auto legendText = [](const PlotCurve& c) {
    return c.legend.empty() ? std::to_string(c.percent) + " %" : c.legend;
  };
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  const std::size_t n = data.curves.size();
  const bool discrete = n <= std::size(kOkabeIto);
  auto colourOf = [&](std::size_t i) {
    if (discrete) return kOkabeIto[i];
    return viridisAt(n > 1 ? double(i) / double(n - 1) : 0);
  };

  p.labels.push_back({"Mean Fitness per generation", {kLeft, 58}, 34, kBlack});
  const std::string runs = std::to_string(data.runsPerPercent);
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
    if (i > 0) {
      p.shapes.push_back(line({x, kTop}, {x, kBottom}, kGrid, 2));
      p.shapes.push_back(line({kLeft, y}, {kRight, y}, kGrid, 2));
    }
    p.shapes.push_back(line({x, kBottom}, {x, kBottom + 8}, kBlack, 2));
    p.shapes.push_back(line({kLeft - 8, y}, {kLeft, y}, kBlack, 2));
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
                      2});
  p.labels.push_back(
      {"Generations", {(kLeft + kRight) / 2, kBottom + 84}, 28, kBlack, Label::Anchor::Middle});
  p.labels.push_back(
      {"Mean Fitness", {40, (kTop + kBottom) / 2}, 28, kBlack, Label::Anchor::Middle, true});

  // Bands first, so that no band hides a curve. Series entry g is generation g, 0..G-1.
  const double bandOpacity = discrete ? 0.16 : 0.06;
  for (std::size_t i = 0; i < n; ++i) {
    const PlotCurve& c = data.curves[i];
    Shape band{Shape::Element::Polygon, {}, colourOf(i), bandOpacity, 0};
    for (int g = 0; g < c.generations(); ++g) band.points.push_back({xOf(g), yOf(c.p95[g])});
    for (int g = c.generations() - 1; g >= 0; --g) band.points.push_back({xOf(g), yOf(c.p05[g])});
    p.shapes.push_back(std::move(band));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const PlotCurve& c = data.curves[i];
    Shape curve{Shape::Element::Path, {}, colourOf(i), 1, discrete ? 4.0 : 2.0};
    for (int g = 0; g < c.generations(); ++g) curve.points.push_back({xOf(g), yOf(c.mean[g])});
    p.shapes.push_back(std::move(curve));
  }

  // Legend: one entry per curve, or for many curves a scale from the first to the last.
  // Conditions' names are longer than a percentage: smaller, to stay inside the picture.
  p.labels.push_back(
      {data.conditions ? "Condition" : "Sexual %", {kLegendX, kTop + 16}, 26, kBlack});
  const double legendSize = data.conditions ? 16 : 24;
  if (discrete) {
    for (std::size_t i = 0; i < n; ++i) {
      const double y = kTop + 58 + 44 * double(i);
      p.shapes.push_back(box(kLegendX, y - 12, 44, 24, colourOf(i), bandOpacity));
      p.shapes.push_back(line({kLegendX, y}, {kLegendX + 44, y}, colourOf(i), 4));
      p.labels.push_back({legendText(data.curves[i]), {kLegendX + 58, y + 9}, legendSize, kBlack});
    }
  } else {
    const double barTop = kTop + 44, barHeight = 440, step = barHeight / double(n);
    for (std::size_t i = 0; i < n; ++i)
      p.shapes.push_back(box(kLegendX, barTop + step * double(i), 36, step + 0.5, colourOf(i), 1));
    constexpr int kScaleLabels = 5;
    for (int k = 0; k < kScaleLabels; ++k) {
      const std::size_t i = (n - 1) * std::size_t(k) / (kScaleLabels - 1);
      const double y = barTop + step * (double(i) + 0.5);
      p.shapes.push_back(line({kLegendX + 36, y}, {kLegendX + 44, y}, kBlack, 2));
      p.labels.push_back({legendText(data.curves[i]), {kLegendX + 52, y + 8}, legendSize, kBlack});
    }
  }
  return p;
}

namespace {

std::string colourText(Colour c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

std::string escapeXml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string renderSvg(const Picture& picture) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string w = std::to_string(picture.width), h = std::to_string(picture.height);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" +
         h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
  for (const Shape& s : picture.shapes) {
    std::string points;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      if (s.element == Shape::Element::Path)
        points += i == 0 ? "M" : " L";
      else if (i > 0)
        points += ' ';
      points += number(s.points[i].x) + (s.element == Shape::Element::Path ? " " : ",") +
                number(s.points[i].y);
    }
    std::string paint = s.strokeWidth > 0 ? "fill=\"none\" stroke=\"" + colourText(s.colour) +
                                                "\" stroke-width=\"" + number(s.strokeWidth) + "\""
                                          : "fill=\"" + colourText(s.colour) + "\"";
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
    if (l.readsDownward)
      out += " transform=\"rotate(90 " + number(l.at.x) + " " + number(l.at.y) + ")\"";
    out += ">" + escapeXml(l.text) + "</text>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace sweep
