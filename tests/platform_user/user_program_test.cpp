// A whole program the way Tavrin's shell is built: a system-modal popup whose creation
// handler makes its children and takes the focus, a message loop, an animation on an
// 85 ms timer drawn through GetDC, a repaint while it runs, and Close ending the loop.
#include "user_fixture.h"

#include <cstdint>
#include <string>

#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace userfixture;

// Drives a whole program on the headless desktop: the tests create the main window, post commands
// to it and pump messages until it quits. MainProc builds the children and answers every message,
// and it shares its counters with the tests through the global program pointer. IDOK starts the
// timer, each tick draws one point through drawPoint, and the tick after the seventieth point
// stops it. IDCANCEL leads through WM_CLOSE to WM_DESTROY, whose quit message ends the loop.
struct Program {
  HWND main = nullptr;
  HWND entry = nullptr;
  HWND chart = nullptr;
  // Also the index of the next point, so a repaint can replay 0 to shown - 1 without disturbing
  // the timer.
  int shown = 0;  // points drawn so far
  int mainPaints = 0;
  int ticksAfterEnd = 0;
};
// Must point at a live Program before CreateWindow, because WM_CREATE writes through it inside
// that call.
Program* program;

// LineTo leaves out its end pixel, so the point covers two pixels: i = 9 gives x 18 and 19.
void drawPoint(int i) {
  HDC dc = GetDC(program->chart);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveTo(dc, int16_t(i * 2), 50);
  LineTo(dc, int16_t(i * 2 + 2), 50);
  // A pen must not be deleted while it is selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(program->chart, dc);
}

LRESULT CALLBACK MainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CREATE: {
      RECT client;
      GetClientRect(h, &client);
      program->entry = CreateWindow("Plain", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 80, 25,
                                    h, reinterpret_cast<HMENU>(1000), nullptr, nullptr);
      SetFocus(program->entry);
      // The popup has no frame, so its client width is the full 622 and the chart starts at x 311.
      program->chart =
          CreateWindow("Brushed", "", WS_CHILD | WS_VISIBLE, int16_t(client.right / 2), 10, 150,
                       100, h, reinterpret_cast<HMENU>(1002), nullptr, nullptr);
      SetSysModalWindow(h);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_PAINT: {
      ++program->mainPaints;
      PAINTSTRUCT ps;
      // BeginPaint validates the window even though nothing is drawn here; without it WM_PAINT
      // would keep coming back.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      // Redraw the chart in full: clear it, then every point so far.
      HWND chart = GetDlgItem(h, 1002);
      InvalidateRect(chart, nullptr, TRUE);
      // The erase has to happen now; left pending, it would later wipe out the points drawn below.
      UpdateWindow(chart);
      for (int i = 0; i < program->shown; ++i) drawPoint(i);
      return 0;
    }
    case WM_COMMAND:
      if (w == IDOK) {
        program->shown = 0;
        SetTimer(h, 0, 85, nullptr);
      } else if (w == IDCANCEL) {
        SendMessage(h, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_TIMER:
      // Points 0 to 69 take 70 ticks, so the 71st lands here, about 6035 ms after the start and
      // well before the close at 9000.
      if (program->shown >= 70) {
        ++program->ticksAfterEnd;
        KillTimer(h, 0);
      } else {
        drawPoint(program->shown++);
      }
      return 0;
    default: return DefWindowProc(h, m, w, l);
  }
}

using UserProgram = UserTest;

TEST_F(UserProgram, RunsFromStartToClose) {
  Program p;
  program = &p;
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "TavrinMain";
  ASSERT_NE(RegisterClass(&wc), 0);
  // On the 640 x 480 screen this gives x = 320 - 310 = 10 and y = 240 - 156 = 84.
  int x = GetSystemMetrics(SM_CXSCREEN) / 2 - 310, y = GetSystemMetrics(SM_CYSCREEN) / 2 - 156;
  p.main = CreateWindow("TavrinMain", "Tavrin", WS_POPUP | WS_VISIBLE, int16_t(x), int16_t(y), 622,
                        321, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(p.main, nullptr);
  ShowWindow(p.main, SW_SHOWNORMAL);
  // Paints inside the call, so the count can be checked before any message loop runs.
  UpdateWindow(p.main);
  EXPECT_EQ(p.mainPaints, 1);
  EXPECT_EQ(GetFocus(), p.entry);
  EXPECT_EQ(GetSysModalWindow(), p.main);
  EXPECT_EQ(hl::screenRect(p.main), (RECT{10, 84, 632, 405}));

  uint32_t plotAt = 0;
  int shownAtExpose = -1;
  int paintsBeforeExpose = 0;
  // The callbacks are set up before the loop, which is what carries the program through to their
  // times.
  hl::at(1000, [&] {
    plotAt = hl::now();
    PostMessage(p.main, WM_COMMAND, IDOK, 0);
  });
  hl::at(3000, [&] {
    shownAtExpose = p.shown;
    paintsBeforeExpose = p.mainPaints;
    hl::expose(p.main);
  });
  hl::at(9000, [&] { PostMessage(p.main, WM_COMMAND, IDCANCEL, 0); });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(msg.wParam, 0);
  EXPECT_EQ(plotAt, 1000u);
  EXPECT_GT(shownAtExpose, 0);
  EXPECT_LT(shownAtExpose, 70);
  EXPECT_EQ(p.mainPaints, paintsBeforeExpose + 1) << "uncovering repainted it once";
  EXPECT_EQ(p.shown, 70) << "the animation carried on after the repaint";
  EXPECT_EQ(p.ticksAfterEnd, 1) << "the timer stopped after the last point";
  EXPECT_FALSE(IsWindow(p.main));
  EXPECT_EQ(GetSysModalWindow(), nullptr);
  EXPECT_EQ(tt::liveWindows(), 0);
  EXPECT_EQ(tt::liveDcs(), 0);
  EXPECT_EQ(tt::liveGdiObjects(), 1) << "only the test's class brush";
}

TEST_F(UserProgram, TheAnimationIsOnTheScreenWhileItRuns) {
  Program p;
  program = &p;
  WNDCLASS wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "TavrinMain";
  RegisterClass(&wc);
  p.main = CreateWindow("TavrinMain", "Tavrin", WS_POPUP | WS_VISIBLE, 10, 84, 622, 321, nullptr,
                        nullptr, nullptr, nullptr);
  PostMessage(p.main, WM_COMMAND, IDOK, 0);
  tt::Image during;
  // Ticks fall every 85 ms, so 851 is just past the tenth and well short of the eleventh at 935.
  hl::at(85 * 10 + 1, [&] {
    during = hl::snapshotScreen();
    PostMessage(p.main, WM_COMMAND, IDCANCEL, 0);
  });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  ASSERT_EQ(p.shown, 10);
  // The chart's client origin on the screen is (10 + 311, 84 + 10); point i spans x 2i..2i+1.
  EXPECT_EQ(during.at(321 + 18, 94 + 50), tt::rgb(255, 0, 0)) << "the tenth point";
  // Pixel 20 would belong to the eleventh point, i = 10.
  EXPECT_EQ(during.at(321 + 20, 94 + 50), kBrushPixel) << "nothing beyond it yet";
}

}  // namespace
