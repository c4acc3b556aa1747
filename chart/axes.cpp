// Draws the chart's frame: axis lines, ticks, tick labels and the two titles.
#include "chart/axes.h"

#include <cstdio>
#include <cstring>

namespace {

// Labels are short numbers; longer output is cut to what fits.
constexpr size_t kLabelSize = 6;

constexpr int16_t kTickLength = 5;
constexpr int16_t kLabelGap = 7;  // between a y label's right end and the axis line

int16_t textLength(LPCSTR text) { return int16_t(std::strlen(text)); }

int16_t extentWidth(DWORD extent) { return int16_t(LOWORD(extent)); }
int16_t extentHeight(DWORD extent) { return int16_t(HIWORD(extent)); }

// The value at tick i counted back from the maximum, so that the top tick carries the
// maximum exactly whatever the rounding of the step.
double tickValue(float max, int16_t divisions, int16_t i, float step) {
  return double(static_cast<long double>(max) -
                static_cast<long double>(divisions - i) * static_cast<long double>(step));
}

void formatLabel(char (&label)[kLabelSize], LPCSTR format, double value) {
  std::snprintf(label, sizeof label, format, value);
}

}  // namespace

void DrawAxes(HDC dc, int16_t band, int16_t left, int16_t top, int16_t right, int16_t bottom,
              int16_t xDivisions, float xMax, LPCSTR xFormat, LPCSTR xTitle, int16_t yDivisions,
              float yMax, LPCSTR yFormat, LPCSTR yTitle) {
  HGDIOBJ entryPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // A DC that takes no pen takes nothing; leaving now keeps the fonts below from leaking.
  if (!entryPen) return;

  MoveTo(dc, left, top);
  LineTo(dc, left, bottom);
  LineTo(dc, right, bottom);

  const int16_t h = int16_t((band - 8) / 3);
  LOGFONT font;
  std::memset(&font, 0, sizeof font);
  font.lfHeight = int16_t(-h);
  font.lfWeight = FW_NORMAL;
  std::strcpy(font.lfFaceName, "Arial");

  // The y title runs downward, tops of its letters toward the plot.
  font.lfEscapement = 2700;
  HFONT rotated = CreateFontIndirect(&font);
  HGDIOBJ entryFont = SelectObject(dc, rotated);

  SetTextJustification(dc, 0, 0);
  DWORD extent = GetTextExtent(dc, yTitle, textLength(yTitle));
  TextOut(dc, int16_t(extentHeight(extent) + 2), int16_t(top + band), yTitle, textLength(yTitle));

  font.lfEscapement = 0;
  HFONT horizontal = CreateFontIndirect(&font);
  HGDIOBJ replaced = SelectObject(dc, horizontal);
  // Only ever delete a font of our own: if the rotated font could not be made, what this
  // selection hands back is the caller's font.
  if (!entryFont) entryFont = replaced;
  if (rotated && replaced == rotated) {
    DeleteObject(rotated);
    rotated = nullptr;
  }

  SetTextJustification(dc, 0, 0);
  extent = GetTextExtent(dc, xTitle, textLength(xTitle));
  TextOut(dc, int16_t(right - extentWidth(extent)), int16_t(bottom + band - h - h / 2), xTitle,
          textLength(xTitle));

  char label[kLabelSize];

  if (xDivisions >= 1) {
    const float step = xMax / float(xDivisions);
    for (int16_t i = 0; i <= xDivisions; ++i) {
      const int16_t x = int16_t(left + MulDiv(int16_t(right - left), i, xDivisions));
      MoveTo(dc, x, bottom);
      LineTo(dc, x, int16_t(bottom + kTickLength));
      formatLabel(label, xFormat, tickValue(xMax, xDivisions, i, step));
      // Shifted left by half the text height rather than centred: short labels sit
      // under their tick without being measured.
      TextOut(dc, int16_t(x - h / 2), int16_t(bottom + kTickLength + 1), label, textLength(label));
    }
  }

  if (yDivisions >= 1) {
    const float step = yMax / float(yDivisions);
    for (int16_t i = 0; i <= yDivisions; ++i) {
      const int16_t y = int16_t(bottom - MulDiv(int16_t(bottom - top), i, yDivisions));
      MoveTo(dc, left, y);
      LineTo(dc, int16_t(left - kTickLength), y);
      // Counting back from the maximum lands a hair below zero at the origin (1.0 - 5 × 0.2
      // in single precision), which would print as "-0.0".
      formatLabel(label, yFormat, i == 0 ? 0.0 : tickValue(yMax, yDivisions, i, step));
      SetTextJustification(dc, 0, 0);
      extent = GetTextExtent(dc, label, textLength(label));
      TextOut(dc, int16_t(left - extentWidth(extent) - kLabelGap), int16_t(y - h / 2), label,
              textLength(label));
    }
  }

  SelectObject(dc, entryPen);
  HGDIOBJ last = SelectObject(dc, entryFont);
  if (last && (last == horizontal || last == rotated)) DeleteObject(last);
}
