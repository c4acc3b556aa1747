// Painting: update rectangles, BeginPaint's clip, erase and validation, window DCs,
// parents and children, uncovering, presenting, and the frame and caption the layer draws.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "golden.h"
#include "tavrin/framebuffer.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"
#include "user_fixture.h"

namespace {

using namespace userfixture;

using UserPaint = UserTest;

// Expected values for snapshot and screen pixels are built with tt::rgb, while brushes take a
// COLORREF from RGB. A test therefore paints with RGB(255, 0, 0) and compares with kRed.
constexpr uint32_t kWhite = tt::rgb(255, 255, 255);
constexpr uint32_t kRed = tt::rgb(255, 0, 0);
constexpr uint32_t kBlue = tt::rgb(0, 0, 255);

// Paints the whole client area in one colour on every WM_PAINT, through BeginPaint.
Hook paintWith(COLORREF color, std::vector<PAINTSTRUCT>* seen = nullptr) {
  // The hook keeps the raw pointer, so the vector must outlive every paint the window still gets.
  // Returning nullopt leaves a message to the procedure's usual handling.
  return [color, seen](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (seen) seen->push_back(ps);
    RECT all;
    GetClientRect(h, &all);
    // The fill covers the client area rather than rcPaint, so the pixels that change show where
    // the clip of BeginPaint lies.
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &all, b);
    // Freed on each paint; a leaked brush would upset the count of live GDI objects checked below.
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  };
}

// Records each paint (its PAINTSTRUCT) and draws nothing, so what erasing left shows.
Hook recordPaints(std::vector<PAINTSTRUCT>* seen) {
  return [seen](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    // BeginPaint is where an asked-for erase happens, so the copy taken after it holds the fErase
    // that remains once the class brush has had its chance.
    BeginPaint(h, &ps);
    seen->push_back(ps);
    EndPaint(h, &ps);
    return 0;
  };
}

// Draws outside WM_PAINT: the DC comes from GetDC, so the update rectangle neither limits the fill
// nor is changed by it. Tests use it to plant a colour that a later erase or repaint would have to
// cover.
void fillClient(HWND h, COLORREF color) {
  HDC dc = GetDC(h);
  RECT all;
  GetClientRect(h, &all);
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &all, b);
  DeleteObject(b);
  ReleaseDC(h, dc);
}

TEST_F(UserPaint, InvalidateAddsToTheUpdateRectangleAndValidateTakesAway) {
  HWND w = popup(0, 0, 100, 80);
  hl::runUntilIdle();
  RECT r;
  // With nothing to update the call returns FALSE and also zeroes the rectangle, which r,
  // uninitialised until here, lets the next line check.
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
  EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
  // The update area is a single bounding rectangle: the smallest left and top (10 and 5) and the
  // largest right and bottom (40 and 20) give {10, 5, 40, 20}, including corners neither rectangle
  // covered.
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_EQ(r, (RECT{10, 5, 40, 20}));
  // Cut to the 100 by 80 client area this is {90, 70, 100, 80}, and its union with {10, 5, 40, 20}
  // is {10, 5, 100, 80}.
  RECT outside{90, 70, 200, 200};
  InvalidateRect(w, &outside, FALSE);
  EXPECT_EQ(updateRect(w), (RECT{10, 5, 100, 80})) << "cut to the client area";
  // This strip spans the full height of the update rectangle, so what is left is still a rectangle
  // and the right edge moves from 100 to 50.
  RECT rightPart{50, 0, 100, 80};
  ValidateRect(w, &rightPart);
  EXPECT_EQ(updateRect(w), (RECT{10, 5, 50, 80}));
  RECT middle{20, 20, 30, 30};
  ValidateRect(w, &middle);
  EXPECT_EQ(updateRect(w), (RECT{10, 5, 50, 80})) << "a hole cannot be taken out of one rectangle";
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_EQ(updateRect(w), (RECT{0, 0, 100, 80}));
}

TEST_F(UserPaint, BeginPaintClipsToTheUpdateRectangleAndValidatesIt) {
  HWND w = popup(0, 0, 100, 80);
  // The first paint lays down white without recording; swapping the hook afterwards means seen
  // holds the partial paint alone and red stands out against white.
  hooks()[w] = paintWith(RGB(255, 255, 255));
  hl::runUntilIdle();
  std::vector<PAINTSTRUCT> seen;
  hooks()[w] = paintWith(RGB(255, 0, 0), &seen);
  RECT part{10, 20, 30, 40};
  InvalidateRect(w, &part, FALSE);
  hl::runUntilIdle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rcPaint, part);
  EXPECT_FALSE(seen[0].fErase);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  auto image = hl::snapshotWindow(w);
  EXPECT_EQ(image.at(10, 20), kRed);
  // Right and bottom edges are exclusive, so for {10, 20, 30, 40} the last painted pixel is (29,
  // 39).
  EXPECT_EQ(image.at(29, 39), kRed);
  EXPECT_EQ(image.at(30, 39), kWhite) << "the fill of the whole client area stopped at the clip";
  EXPECT_EQ(image.at(9, 20), kWhite);
  EXPECT_EQ(image.at(10, 40), kWhite);
  EXPECT_EQ(tt::liveDcs(), 0);
  EXPECT_EQ(tt::liveGdiObjects(), 1) << "only the class brush";
}

TEST_F(UserPaint, EraseUsesTheClassBrushOnlyWhenAsked) {
  HWND brushed = popup(0, 0, 50, 50, 0, "Brushed");
  std::vector<PAINTSTRUCT> seen;
  hooks()[brushed] = recordPaints(&seen);
  hl::runUntilIdle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].fErase) << "the class brush erased it";
  EXPECT_EQ(messages(WM_ERASEBKGND, brushed).size(), 1u);
  EXPECT_EQ(hl::snapshotWindow(brushed).at(25, 25), kBrushPixel);

  // Blue differs from the class brush, so an erase nobody asked for would be visible in the
  // snapshot as well as in the message count.
  fillClient(brushed, RGB(0, 0, 255));
  InvalidateRect(brushed, nullptr, FALSE);
  hl::runUntilIdle();
  EXPECT_EQ(messages(WM_ERASEBKGND, brushed).size(), 1u) << "no erase was asked for";
  EXPECT_EQ(hl::snapshotWindow(brushed).at(25, 25), kBlue);

  InvalidateRect(brushed, nullptr, TRUE);
  hl::runUntilIdle();
  EXPECT_EQ(messages(WM_ERASEBKGND, brushed).size(), 2u);
  EXPECT_EQ(hl::snapshotWindow(brushed).at(25, 25), kBrushPixel);
  auto erase = messages(WM_ERASEBKGND, brushed).back();
  EXPECT_EQ(erase.wParam, 0);
  EXPECT_NE(lParamDc(erase.lParam), nullptr) << "the DC travels in lParam";
}

TEST_F(UserPaint, AClassWithoutABrushIsNotErased) {
  HWND plain = popup(0, 0, 50, 50);
  std::vector<PAINTSTRUCT> seen;
  hooks()[plain] = recordPaints(&seen);
  hl::runUntilIdle();
  fillClient(plain, RGB(0, 0, 255));
  // WM_ERASEBKGND is still sent to a class with no brush, once for the first paint and once for
  // this call. Since nothing erased, BeginPaint reports it through fErase.
  InvalidateRect(plain, nullptr, TRUE);
  hl::runUntilIdle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].fErase) << "the background is left for the program to erase";
  EXPECT_EQ(messages(WM_ERASEBKGND, plain).size(), 2u);
  EXPECT_EQ(hl::snapshotWindow(plain).at(25, 25), kBlue) << "what was there stays";
}

TEST_F(UserPaint, DefWindowProcValidatesAPaintItIsGiven) {
  HWND w = popup(0, 0, 50, 50);
  hl::runUntilIdle();
  InvalidateRect(w, nullptr, TRUE);
  SendMessage(w, WM_PAINT, 0, 0);  // the recording procedure hands it to DefWindowProc
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(UserPaint, AProcedureThatIgnoresPaintIsNotSentItForEver) {
  HWND w = popup(0, 0, 50, 50);
  // The hook claims WM_PAINT without calling BeginPaint or ValidateRect, so the update rectangle
  // has to be cleared by the layer. If it stayed, the window would keep asking for paint and the
  // queue would not become idle.
  hooks()[w] = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_PAINT) return 0;
    return std::nullopt;
  };
  hl::runUntilIdle();
  EXPECT_EQ(messages(WM_PAINT, w).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(UserPaint, PaintComesOnlyWhenNothingIsPosted) {
  HWND w = popup(0, 0, 50, 50);
  std::vector<UINT> order;
  // Logs the message and returns nullopt, so the paint is still validated by default handling. The
  // filter keeps creation and other system messages out of the order.
  hooks()[w] = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_PAINT || m >= WM_USER) order.push_back(m);
    if (m == WM_USER) PostMessage(h, WM_USER + 1, 0, 0);  // posted while the paint waits
    return std::nullopt;
  };
  // The queue has not been run since the window was created, so its first paint is already pending
  // when this message is posted.
  PostMessage(w, WM_USER, 0, 0);
  hl::runUntilIdle();
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_PAINT}));
}

TEST_F(UserPaint, UpdateWindowPaintsAtOnceAndOnlyWhenNeeded) {
  HWND w = popup(0, 0, 50, 50);
  HWND c = child(w, 1, 5, 5, 10, 10);
  // Creating the windows left both with something to paint, and no message loop has run, so any
  // WM_PAINT in the log came from this call.
  UpdateWindow(w);
  EXPECT_EQ(sequence(w, {WM_PAINT}).size(), 1u) << "inside the call";
  EXPECT_EQ(sequence(c, {WM_PAINT}).size(), 1u) << "its children too, after it";
  ASSERT_EQ(messages(WM_PAINT).size(), 2u);
  EXPECT_EQ(messages(WM_PAINT)[0].window, w);
  clearLog();
  UpdateWindow(w);
  EXPECT_TRUE(messages(WM_PAINT).empty());
  MSG msg;
  // WM_PAINT would be reported here if either window still had an update rectangle, so an empty
  // queue also shows that both were validated.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserPaint, ParentsPaintBeforeTheirChildrenAndInvalidatingAParentReachesThem) {
  HWND main = popup(0, 0, 200, 100);
  HWND left = child(main, 1, 10, 10, 50, 50);
  HWND right = child(main, 2, 100, 10, 50, 50, WS_BORDER);
  hl::runUntilIdle();
  clearLog();
  // For left, at (10, 10), subtracting the origin gives {30, 20, 110, 80}, cut to 50 by 50. For
  // right, the border puts the client origin at (101, 11) and leaves 48 by 48, so {-61, 19, 19,
  // 79} becomes {0, 19, 19, 48}.
  RECT part{40, 30, 120, 90};
  InvalidateRect(main, &part, TRUE);
  EXPECT_EQ(updateRect(left), (RECT{30, 20, 50, 50}));
  EXPECT_EQ(updateRect(right), (RECT{0, 19, 19, 48})) << "client coordinates of the bordered child";
  hl::runUntilIdle();
  std::vector<HWND> painted;
  for (const auto& r : messages(WM_PAINT)) painted.push_back(r.window);
  ASSERT_EQ(painted.size(), 3u);
  // Only the parent's place is fixed; the order of the two siblings is left open.
  EXPECT_EQ(painted[0], main);
  EXPECT_EQ(messages(WM_ERASEBKGND, left).size(), 1u);

  clearLog();
  // The right child ends at x = 150, so a rectangle starting at 160 touches neither child.
  RECT onlyMain{160, 0, 200, 100};
  InvalidateRect(main, &onlyMain, TRUE);
  hl::runUntilIdle();
  EXPECT_EQ(messages(WM_PAINT).size(), 1u) << "children outside the rectangle are left alone";
}

TEST_F(UserPaint, AParentPaintsUnderItsChildrenWhichThenRepaint) {
  HWND main = popup(0, 0, 200, 100);
  HWND c = child(main, 1, 50, 20, 40, 40);
  hooks()[main] = paintWith(RGB(255, 0, 0));
  hooks()[c] = paintWith(RGB(0, 0, 255));
  hl::runUntilIdle();
  auto image = hl::snapshotWindow(main);
  EXPECT_EQ(image.at(10, 10), kRed);
  EXPECT_EQ(image.at(60, 30), kBlue) << "the child painted after its parent";

  // A DC of the parent reaches under the child: it is clipped to the parent's client
  // area only.
  fillClient(main, RGB(0, 128, 0));
  // The fill invalidated nothing, so running the queue brings no repaint of the child, and the
  // parent's colour stays at (60, 30), inside the child's area.
  hl::runUntilIdle();
  EXPECT_EQ(hl::snapshotWindow(main).at(60, 30), kBrushPixel);
}

TEST_F(UserPaint, AChildsDcIsClippedToItsAncestorsClientAreas) {
  HWND main = popup(0, 0, 100, 100);
  HWND panel = child(main, 1, 10, 10, 50, 50, WS_BORDER);  // client 11..59 in main
  // The panel's client area starts at (11, 11) in main, so inner covers 41 to 81 there but is cut
  // at 59. Red therefore runs from (41, 41) to (58, 58), and (65, 65) lies in inner's own
  // rectangle yet outside the panel.
  HWND inner = child(panel, 2, 30, 30, 40, 40);            // sticks out of the panel
  hooks()[main] = paintWith(RGB(255, 255, 255));
  hooks()[panel] = paintWith(RGB(255, 255, 255));
  hooks()[inner] = paintWith(RGB(255, 255, 255));
  hl::runUntilIdle();
  fillClient(inner, RGB(255, 0, 0));
  hl::runUntilIdle();
  auto image = hl::snapshotWindow(main);
  EXPECT_EQ(image.at(41, 41), kRed) << "inner's top-left, inside the panel";
  EXPECT_EQ(image.at(58, 58), kRed);
  EXPECT_EQ(image.at(59, 59), 0u) << "the panel's border";
  EXPECT_EQ(image.at(65, 65), kWhite) << "outside the panel nothing of inner shows";
  EXPECT_EQ(tt::liveDcs(), 0);
}

TEST_F(UserPaint, GetDcOfAHiddenWindowDrawsNothing) {
  HWND main = popup(0, 0, 50, 50);
  hooks()[main] = paintWith(RGB(255, 255, 255));
  hl::runUntilIdle();
  ShowWindow(main, SW_HIDE);
  // Red would survive in the snapshot if this reached the window's pixels. The white expected at
  // the end is from the paint before hiding.
  fillClient(main, RGB(255, 0, 0));
  hooks()[main] = nullptr;  // shown again, it is not repainted by this procedure
  ShowWindow(main, SW_SHOW);
  hl::runUntilIdle();
  EXPECT_EQ(hl::snapshotWindow(main).at(25, 25), kWhite);
}

TEST_F(UserPaint, HidingMovingOrDestroyingAWindowRepaintsWhatItUncovered) {
  HWND below = popup(0, 0, 200, 200, WS_BORDER);  // client origin (1, 1)
  HWND above = popup(100, 50, 50, 50);
  hl::runUntilIdle();
  ShowWindow(above, SW_HIDE);
  // The window above covered (100, 50) to (150, 100) on the screen; taking off the client origin
  // (1, 1) gives {99, 49, 149, 99}.
  EXPECT_EQ(updateRect(below), (RECT{99, 49, 149, 99}));
  // The queue is run between steps so that each update rectangle comes from the next change alone
  // and is not a union with the last one.
  hl::runUntilIdle();
  ShowWindow(above, SW_SHOW);
  hl::runUntilIdle();
  EXPECT_FALSE(GetUpdateRect(below, nullptr, FALSE)) << "covering does not invalidate";
  MoveWindow(above, 300, 300, 50, 50, TRUE);
  EXPECT_EQ(updateRect(below), (RECT{99, 49, 149, 99}));
  hl::runUntilIdle();
  MoveWindow(above, 150, 150, 100, 100, TRUE);
  hl::runUntilIdle();
  DestroyWindow(above);
  // The window covered 150 to 250 on both axes, which is 149 to 249 in client coordinates, cut to
  // the 198 by 198 client area inside the border.
  EXPECT_EQ(updateRect(below), (RECT{149, 149, 198, 198}));
}

TEST_F(UserPaint, HidingAChildRepaintsItsParentThere) {
  HWND main = popup(0, 0, 100, 100);
  HWND c = child(main, 1, 10, 20, 30, 40);
  hl::runUntilIdle();
  ShowWindow(c, SW_HIDE);
  // The child's position and size, {10, 20} and 30 by 40, turned into edges in the parent's client
  // coordinates.
  EXPECT_EQ(updateRect(main), (RECT{10, 20, 40, 60}));
  hl::runUntilIdle();
  DestroyWindow(c);
  EXPECT_FALSE(GetUpdateRect(main, nullptr, FALSE)) << "a hidden child uncovers nothing";
}

TEST_F(UserPaint, FramebuffersArePresentedBeforeTheProgramWaits) {
  HWND w = popup(10, 10, 50, 50);
  hooks()[w] = paintWith(RGB(255, 0, 0));
  uint32_t seen = 0;
  // The callback samples the screen while the loop below is waiting in GetMessage, then posts the
  // quit message that ends that loop. It writes to seen by reference, so it must run before the
  // test returns.
  hl::at(100, [&] {
    seen = screenPixel(30, 30);
    PostQuitMessage(0);
  });
  EXPECT_EQ(screenPixel(30, 30), tt::rgb(0, 128, 128)) << "nothing shown before the program waits";
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
  EXPECT_EQ(seen, kRed);
  EXPECT_EQ(screenPixel(5, 5), tt::rgb(0, 128, 128)) << "the desktop around it";
}

TEST_F(UserPaint, DrawingOutsideAPaintShowsWhenTheDcIsReleased) {
  HWND w = popup(10, 10, 50, 50);
  hooks()[w] = paintWith(RGB(255, 255, 255));
  hl::runUntilIdle();
  HDC dc = GetDC(w);
  RECT r{0, 0, 50, 50};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(screenPixel(30, 30), kWhite) << "not yet: the DC is still held";
  // No window is waiting for a repaint here, so releasing the DC presents at once. The next test
  // covers a release in the middle of a repaint.
  ReleaseDC(w, dc);
  EXPECT_EQ(screenPixel(30, 30), 0u) << "without waiting for the next GetMessage";
}

TEST_F(UserPaint, DrawingDuringARepaintShowsWhenTheRepaintIsDone) {
  HWND main = popup(0, 0, 100, 100);
  HWND c = child(main, 1, 50, 50, 40, 40);
  hooks()[main] = paintWith(RGB(255, 255, 255));
  hooks()[c] = paintWith(RGB(255, 255, 255));
  hl::runUntilIdle();
  hooks()[main] = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    // This empty pair validates the parent first, leaving the child as the one window with a paint
    // pending when fillClient releases its DC.
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    fillClient(h, RGB(255, 0, 0));  // the child still waits for its repaint
    return 0;
  };
  // A null rectangle covers the child too, so two paints are now due.
  InvalidateRect(main, nullptr, TRUE);
  MSG msg;
  // Taking and dispatching one message by hand stops between the parent's paint and the child's;
  // runUntilIdle would run through both and hide the state in between.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.hwnd, main);
  DispatchMessage(&msg);
  EXPECT_EQ(screenPixel(10, 10), kWhite) << "not shown half done";
  hl::runUntilIdle();
  EXPECT_EQ(screenPixel(10, 10), kRed);
  EXPECT_EQ(screenPixel(60, 60), kWhite) << "the child repainted over its parent";
}

TEST_F(UserPaint, ScreenDcMeasuresButDrawsNothing) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // The low word of the extent is the text width, so a screen DC can measure text before any
  // window exists.
  EXPECT_GT(LOWORD(GetTextExtent(screen, "Plot", 4)), 0);
  RECT all{0, 0, 640, 480};
  FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(screenPixel(0, 0), tt::rgb(0, 128, 128));
  EXPECT_EQ(tt::liveDcs(), 0);
}

TEST_F(UserPaint, ReleaseDcChecksTheWindowAndTheKindOfDc) {
  HWND a = popup(0, 0, 50, 50);
  HWND b = popup(0, 0, 50, 50);
  hl::runUntilIdle();
  HDC dc = GetDC(a);
  // A refused release returns 0 and leaves the DC alive, which the count of 1 confirms; the right
  // window can still release it, once.
  EXPECT_EQ(ReleaseDC(b, dc), 0);
  EXPECT_EQ(tt::liveDcs(), 1);
  EXPECT_EQ(ReleaseDC(a, dc), 1);
  EXPECT_EQ(ReleaseDC(a, dc), 0);
  // Gives BeginPaint an update rectangle to work on, as the first paint was already handled by
  // running the queue.
  InvalidateRect(a, nullptr, FALSE);
  PAINTSTRUCT ps;
  HDC paint = BeginPaint(a, &ps);
  EXPECT_EQ(ReleaseDC(a, paint), 0) << "a paint DC ends with EndPaint";
  EndPaint(a, &ps);
  EXPECT_EQ(tt::liveDcs(), 0);
  // Held across DestroyWindow on purpose: the handle is dead afterwards, and releasing it must
  // fail rather than count a second time.
  HDC kept = GetDC(a);
  ASSERT_NE(kept, nullptr);
  DestroyWindow(a);
  EXPECT_EQ(tt::liveDcs(), 0) << "a window's DCs go with it";
  EXPECT_EQ(ReleaseDC(a, kept), 0);
}

TEST_F(UserPaint, CaptionsShowWhichWindowIsActive) {
  HWND a = popup(20, 20, 200, 100, WS_CAPTION, "Plain", "Alpha");
  hooks()[a] = paintWith(RGB(255, 255, 255));
  hl::runUntilIdle();
  // Snapshot coordinates start at the window's outer corner, not the client area, so (199, 99) is
  // the last pixel of the 200 by 100 frame.
  auto image = hl::snapshotWindow(a);
  EXPECT_EQ(image.at(0, 0), 0u) << "frame";
  EXPECT_EQ(image.at(199, 99), 0u);
  EXPECT_EQ(image.at(3, 3), tt::rgb(0, 0, 128)) << "active caption";
  EXPECT_EQ(image.at(3, 19), 0u) << "line under the caption";
  EXPECT_EQ(image.at(3, 20), kWhite) << "client area";
  bool titleInk = false;
  // One white pixel is enough, so the test does not depend on exact glyph positions. Rows 2 to 17
  // stay clear of the white client area, which starts at row 20.
  for (int x = 60; x < 140; ++x)
    for (int y = 2; y < 18; ++y)
      if (image.at(x, y) == kWhite) titleInk = true;
  EXPECT_TRUE(titleInk) << "the title is written in white";

  // Creating the second window activates it, and the first must have its caption redrawn without
  // being touched by the test.
  HWND b = popup(300, 20, 100, 100, WS_CAPTION, "Plain", "Beta");
  hl::runUntilIdle();
  EXPECT_EQ(GetActiveWindow(), b);
  image = hl::snapshotWindow(a);
  EXPECT_EQ(image.at(3, 3), kWhite) << "inactive caption";
  bool blackTitle = false;
  // The same bounds matter more here: the frame and the line at row 19 are black and would pass
  // for title ink.
  for (int x = 60; x < 140; ++x)
    for (int y = 2; y < 18; ++y)
      if (image.at(x, y) == 0u) blackTitle = true;
  EXPECT_TRUE(blackTitle);
  EXPECT_EQ(hl::snapshotWindow(b).at(3, 3), tt::rgb(0, 0, 128));
}

TEST_F(UserPaint, ANewTitleIsDrawnInTheCaption) {
  HWND w = popup(20, 20, 200, 100, WS_CAPTION, "Plain", "");
  hl::runUntilIdle();
  auto blank = hl::snapshotWindow(w);
  // An empty title gives a plain row of caption colour as the baseline; asserting it means pixels
  // that differ later can be put down to the new text.
  for (int x = 2; x < 198; ++x) ASSERT_EQ(blank.at(x, 10), tt::rgb(0, 0, 128));
  SetWindowText(w, "Title");
  hl::runUntilIdle();
  auto titled = hl::snapshotWindow(w);
  int ink = 0;
  // Each comparison adds 0 or 1, so ink counts the pixels of row 10 that are no longer caption
  // colour.
  for (int x = 2; x < 198; ++x) ink += titled.at(x, 10) != tt::rgb(0, 0, 128);
  EXPECT_GT(ink, 0);
  // The log was not cleared, so the single WM_PAINT is the one from the window's first showing.
  EXPECT_EQ(messages(WM_PAINT, w).size(), 1u) << "the frame is the layer's: no WM_PAINT for it";
}

TEST_F(UserPaint, SnapshotOfACaptionedWindow) {
  HWND w = popup(50, 40, 240, 120, WS_CAPTION, "Brushed", "Tavrin");
  HWND c = child(w, 1, 20, 20, 80, 25, WS_BORDER);
  // The child paints itself white while the parent has no hook and shows its class brush, so the
  // golden image holds frame, caption, title, erased background and a bordered child together.
  hooks()[c] = paintWith(RGB(255, 255, 255));
  hl::runUntilIdle();
  tt::expectMatchesGolden(hl::snapshotWindow(w), "platform_user/captioned_window");
}

}  // namespace
