// The main window's behaviour: painting, Plot and Close, checking the entry, and the
// timer that animates the chart one generation at a time.
#include <cstdint>

#include "app/tavrin_app.h"
#include "chart/chart.h"
#include "picture/dib_image.h"
#include "sim/experiment.h"
#include "tavrin/windows.h"

int16_t EnteredPercent = 0;

namespace {

constexpr UINT kAnimationTimer = 0;
constexpr UINT kAnimationPeriodMs = 85;

constexpr const char kInstructionText[] =
    "Type the percentage of the population that is sexual and click the Plot button.";
constexpr const char kRangeText[] = "This should be a number between 0 and 99.";

// The entry judges at most this many characters; longer entries are refused unread.
constexpr int16_t kMaxEntryLength = 8;

void PlotCommand(HWND window) {
  if (!ReadBoundedInt(GetDlgItem(window, IDC_PERCENT), &EnteredPercent, 0, 99)) {
    ShowRangeError(window);
    return;
  }
  HWND chart = GetDlgItem(window, IDC_CHART);
  ShowPleaseWait(chart);
  StartExperiment(EnteredPercent);
  ShownCount = 1;
  DrawChart(chart, TRUE);
  // Replaces a timer still running from an earlier Plot.
  SetTimer(window, kAnimationTimer, kAnimationPeriodMs, nullptr);
}

}  // namespace

int16_t CALLBACK MAINDLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_PAINT:
      PaintMainWindow(window);
      DrawChart(GetDlgItem(window, IDC_CHART), TRUE);
      return 1;
    case WM_COMMAND:
      // Only the control identifier matters; notification codes are not looked at.
      switch (wParam) {
        case IDOK: PlotCommand(window); return 1;
        case IDCANCEL: SendMessage(window, WM_CLOSE, 0, 0); return 1;
        default: return 0;
      }
    case WM_TIMER:
      if (ShownCount >= kGenerationCount) {
        KillTimer(window, kAnimationTimer);
      } else {
        DrawChart(GetDlgItem(window, IDC_CHART), FALSE);
      }
      return 1;
    default: return 0;
  }
}

void PaintMainWindow(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  BackgroundPicture.Paint(dc, nullptr, nullptr, PicturePalette);
  SetBkMode(dc, TRANSPARENT);
  RECT rect;
  SetRect(&rect, 50, 56, 250, 120);
  DrawText(dc, kInstructionText, -1, &rect, DT_WORDBREAK);
  SetRect(&rect, 50, 126, 250, 200);
  DrawText(dc, kRangeText, -1, &rect, DT_WORDBREAK);
  EndPaint(window, &paint);
}

void ShowPleaseWait(HWND chartWindow) {
  if (!chartWindow) return;
  InvalidateRect(chartWindow, nullptr, TRUE);
  UpdateWindow(chartWindow);
  HDC dc = GetDC(chartWindow);
  RECT rect;
  GetClientRect(chartWindow, &rect);
  DrawText(dc, "Please Wait", -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  ReleaseDC(chartWindow, dc);
}

int16_t ReadBoundedInt(HWND entryWindow, int16_t* result, int16_t minimum, int16_t maximum) {
  if (GetWindowTextLength(entryWindow) > kMaxEntryLength) return 0;
  // Room for the longest accepted entry and its terminator, so it is judged whole.
  char text[kMaxEntryLength + 1] = {};
  GetWindowText(entryWindow, text, sizeof text);
  int32_t value = 0;  // eight digits stay far below 2^31
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
  }
  if (value < minimum || value > maximum) return 0;
  *result = int16_t(value);
  return 1;
}

void ShowRangeError(HWND window) {
  MessageBox(window, "Please enter a value between 0 and 99", "Range Error", MB_OK);
}
