// The application shell: start-up, the main window and the commands that tie the
// entry box, the simulation and the chart together.
#pragma once

#include <cstdint>

#include "tavrin/windows.h"

// Control identifiers of the main window's children.
#define IDC_PERCENT 1000
#define IDC_CHART 1002

// The main window's class and procedures.
inline constexpr const char kMainClassName[] = "TavrinMain";
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int16_t CALLBACK MAINDLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void PaintMainWindow(HWND window);
void ShowPleaseWait(HWND chartWindow);
int16_t ReadBoundedInt(HWND entryWindow, int16_t* result, int16_t minimum, int16_t maximum);
void ShowRangeError(HWND window);

// Program-wide state, alive for the whole run.
extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern HPALETTE PicturePalette;
extern int16_t EnteredPercent;
