// Draws the mean-fitness series into the chart control, in full or one point at a time.
#include "chart/chart.h"

#include <cmath>
#include <cstdio>

#include "chart/axes.h"
#include "sim/experiment.h"

int16_t ShownCount = 0;
POINT LastPoint = {0, 0};
RECT ChartFrame = {0, 0, 0, 0};

namespace {

// The plot rectangle's insets from the control's client rectangle leave room for the
// labels and titles.
constexpr int16_t kInsetLeft = 37;
constexpr int16_t kInsetTop = 20;
constexpr int16_t kInsetRight = 28;
constexpr int16_t kInsetBottom = 35;

constexpr int16_t kLabelBand = 35;
constexpr int16_t kDivisions = 5;
constexpr float kXMax = 70.0f;
constexpr float kYMax = 1.0f;

constexpr int16_t kCurvePenWidth = 2;
constexpr COLORREF kCurveColor = RGB(255, 0, 0);

// Truncates toward zero, exactly as std::trunc, in whatever rounding mode is set: the
// nearest integer, one step back toward zero where it lay beyond. (std::trunc and integer
// conversions switch the x87 unit's rounding mode and back, which stalls it each time;
// every repaint plots the whole curve.)
long double truncated(long double value) {
  long double r = std::rint(value);
  if (value >= 0 ? r > value : r < value) r += value >= 0 ? -1 : 1;
  return r;
}

// Truncates toward zero. Positions outside the 16-bit range are held at its edge rather
// than wrapped (and a NaN lands on 0), so a wild value cannot make the conversion undefined.
int16_t toCoordinate(long double value) {
  if (std::isnan(value)) return 0;
  value = truncated(value);
  if (value < INT16_MIN) return INT16_MIN;
  if (value > INT16_MAX) return INT16_MAX;
  // A whole number in range converts exactly through double, without a mode switch.
  return int16_t(double(value));
}

void plotGeneration(HDC dc, int16_t generation) {
  PlotPoint(dc, LastPoint, ChartFrame.left, ChartFrame.top, ChartFrame.right, ChartFrame.bottom,
            float(generation), MeanFitnessSeries[generation], kXMax, kYMax);
}

// Says in words what the chart shows, for a screen reader: the last generation plotted
// and its mean fitness, nothing before the first experiment.
void describeChart(HWND chartWindow) {
  char text[64] = "";
  const int16_t shown = ShownCount < kGenerationCount ? ShownCount : kGenerationCount;
  if (shown > 0)
    std::snprintf(text, sizeof text, "Generation %d, mean fitness %.3f", shown - 1,
                  double(MeanFitnessSeries[shown - 1]));
  SetWindowDescription(chartWindow, text);
}

}  // namespace

void PlotPoint(HDC dc, POINT& lastPoint, int16_t left, int16_t top, int16_t right, int16_t bottom,
               float xValue, float yValue, float xMax, float yMax) {
  // The first point of a curve has no predecessor: it only records where it is.
  const bool drawSegment = xValue > 0;
  HPEN pen = nullptr;
  HGDIOBJ previousPen = nullptr;
  if (drawSegment) {
    pen = CreatePen(PS_SOLID, kCurvePenWidth, kCurveColor);
    previousPen = SelectObject(dc, pen);
    MoveTo(dc, lastPoint.x, lastPoint.y);
  }

  // Divide before multiplying, in extended precision, then truncate.
  const long double dx = static_cast<long double>(right - left) / xMax * xValue;
  const long double dy = static_cast<long double>(bottom - top) / yMax * yValue;
  lastPoint.x = toCoordinate(left + truncated(dx));
  lastPoint.y = toCoordinate(bottom - truncated(dy));

  if (drawSegment) {
    LineTo(dc, lastPoint.x, lastPoint.y);
    SelectObject(dc, previousPen);
    DeleteObject(pen);
  }
}

void DrawChart(HWND chartWindow, int16_t redraw) {
  if (!chartWindow) return;

  if (redraw) {
    // Erase to the control's white background, whether or not anything follows.
    InvalidateRect(chartWindow, nullptr, TRUE);
    UpdateWindow(chartWindow);
  }

  HDC dc = GetDC(chartWindow);
  SetMapMode(dc, MM_TEXT);
  RECT client = {0, 0, 0, 0};
  GetClientRect(chartWindow, &client);
  ChartFrame = {int16_t(client.left + kInsetLeft), int16_t(client.top + kInsetTop),
                int16_t(client.right - kInsetRight), int16_t(client.bottom - kInsetBottom)};

  if (!redraw) {
    // Only a generation inside the series is plotted, so a stray call can never read
    // past its end.
    if (ShownCount >= 0 && ShownCount < kGenerationCount) {
      plotGeneration(dc, ShownCount);
      ++ShownCount;
    }
  } else if (ShownCount != 0) {
    DrawAxes(dc, kLabelBand, ChartFrame.left, ChartFrame.top, ChartFrame.right, ChartFrame.bottom,
             kDivisions, kXMax, "%1.0f", "Generations", kDivisions, kYMax, "%1.1f", "Mean Fitness");
    const int16_t shown = ShownCount < kGenerationCount ? ShownCount : kGenerationCount;
    for (int16_t i = 0; i < shown; ++i) plotGeneration(dc, i);
  }

  ReleaseDC(chartWindow, dc);
  describeChart(chartWindow);
}
