// Windows: classes, creation and WM_CREATE, destruction order, geometry, text, lookup and
// handle validation.
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/framebuffer.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"
#include "user/user.h"
#include "user_fixture.h"

namespace {

using namespace userfixture;

using UserWindows = UserTest;

// Checks the window calls from the outside, through return values, the messages a procedure
// receives and counts of live objects. Most tests build windows with the fixture's popup and child
// helpers, then either read the recorded messages or install a hook that watches or answers them.
// A hook that returns nullopt lets the message take its usual course, while a value becomes the
// procedure's result. Tests that need a different desktop open their own session instead of using
// the fixture.
TEST_F(UserWindows, RegisterClassRejectsDuplicatesAndIncompleteClasses) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "PLAIN";  // class names compare without case
  EXPECT_EQ(RegisterClass(&wc), 0);
  wc.lpszClassName = nullptr;
  EXPECT_EQ(RegisterClass(&wc), 0);
  wc.lpszClassName = "NoProc";
  wc.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(RegisterClass(nullptr), 0);
  // Only the procedure was missing, so the same name now registers: the refused attempt did not
  // reserve it.
  wc.lpfnWndProc = RecordingProc;
  EXPECT_NE(RegisterClass(&wc), 0);
}

// The hook checks everything while CreateWindow is still running, since the parameters are
// delivered by pointer and belong to that call.
TEST_F(UserWindows, CreateWindowSendsCreateWithItsParametersInsideTheCall) {
  int cookie = 7;
  bool sawCreate = false;
  anyHook() = [&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m != WM_CREATE) return std::nullopt;
    sawCreate = true;
    auto* cs = static_cast<CREATESTRUCT*>(LParamToPointer(l));
    EXPECT_NE(cs, nullptr);
    // EXPECT_NE does not stop the test, so this keeps the lines below from dereferencing null.
    if (!cs) return 0;
    EXPECT_TRUE(IsWindow(h));
    EXPECT_FALSE(IsWindowVisible(h)) << "a window is shown only after WM_CREATE";
    EXPECT_EQ(cs->lpCreateParams, &cookie);
    EXPECT_EQ(cs->x, 10);
    EXPECT_EQ(cs->y, 20);
    EXPECT_EQ(cs->cx, 300);
    EXPECT_EQ(cs->cy, 200);
    EXPECT_STREQ(cs->lpszName, "Title");
    // The name arrives as the caller spelled it, not as the class was registered.
    EXPECT_STREQ(cs->lpszClass, "plain");
    // WS_POPUP is the top bit, so both sides are made unsigned before they are compared.
    EXPECT_EQ(DWORD(cs->style), DWORD(WS_POPUP | WS_VISIBLE));
    return 0;
  };
  HWND w = CreateWindow("plain", "Title", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200, nullptr, nullptr,
                        nullptr, &cookie);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(sawCreate);
  EXPECT_TRUE(IsWindowVisible(w));
  // The mask ignores other style bits, so the test holds only the two that were asked for.
  EXPECT_EQ(DWORD(GetWindowLong(w, GWL_STYLE)) & DWORD(WS_POPUP | WS_VISIBLE),
            DWORD(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(tt::liveWindows(), 1);
}

TEST_F(UserWindows, CreateFailsWhenTheProcedureRefusesCreation) {
  anyHook() = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // From WM_CREATE, -1 refuses the window, while 0 lets creation go on.
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(popup(0, 0, 50, 50), nullptr);
  EXPECT_EQ(tt::liveWindows(), 0);
  // The refused window still gets its WM_DESTROY, so a procedure can release what it made during
  // WM_CREATE.
  EXPECT_EQ(messages(WM_DESTROY).size(), 1u);
  EXPECT_EQ(hl::surfaceCount(), 0);
}

TEST_F(UserWindows, CreateFailsForUnknownClassOrMissingParent) {
  EXPECT_EQ(
      CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  // WS_CHILD needs a living parent: null fails here, and a destroyed one fails below.
  EXPECT_EQ(CreateWindow("Plain", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  HWND stale = popup(0, 0, 10, 10);
  DestroyWindow(stale);
  EXPECT_EQ(CreateWindow("Plain", "", WS_CHILD, 0, 0, 10, 10, stale, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(tt::liveWindows(), 0);
}

TEST_F(UserWindows, ChildrenHaveIdentifiersAndParents) {
  HWND main = popup(0, 0, 200, 100);
  HWND a = child(main, 1000, 10, 10, 50, 20);
  HWND b = child(main, 2, 70, 10, 50, 20);
  EXPECT_EQ(GetDlgItem(main, 1000), a);
  EXPECT_EQ(GetDlgItem(main, 2), b);
  EXPECT_EQ(GetDlgItem(main, 3), nullptr);
  EXPECT_EQ(GetDlgCtrlID(a), 1000);
  EXPECT_EQ(GetDlgCtrlID(main), 0);
  EXPECT_EQ(GetParent(a), main);
  EXPECT_EQ(GetParent(main), nullptr);
  // The owner is given as the child a, but ownership moves up to the top-level window that holds
  // it.
  HWND owned = popup(20, 20, 50, 50, 0, "Plain", "Owned", a);
  EXPECT_EQ(GetParent(owned), main) << "a popup's parent is its owner, the top-level window";
}

TEST_F(UserWindows, GetClassNameGivesTheRegisteredNameCutToTheBuffer) {
  // The lookup ignores case, so "EDIT" finds the class registered as "edit".
  HWND edit = CreateWindow("EDIT", "", WS_CHILD, 0, 0, 50, 20, popup(0, 0, 200, 100), nullptr,
                           nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  char name[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(GetClassName(edit, name, sizeof name), 4);
  EXPECT_STREQ(name, "edit") << "the system class as it is registered, whatever the case asked for";
  // Three bytes hold two letters and the terminator; the result counts the letters only.
  EXPECT_EQ(GetClassName(edit, name, 3), 2);
  EXPECT_STREQ(name, "ed");
  // With no room even for a terminator, the call reports nothing copied.
  EXPECT_EQ(GetClassName(edit, name, 0), 0);
  EXPECT_EQ(GetClassName(nullptr, name, sizeof name), 0);
  DestroyWindow(edit);
  EXPECT_EQ(GetClassName(edit, name, sizeof name), 0) << "a destroyed window";
}

// One frame style and the client area it should leave, so that a new style needs only a new row.
struct FrameCase {
  const char* name;
  DWORD style;
  RECT client;         // GetClientRect of a 200 x 100 window at (30, 40)
  POINT clientOrigin;  // ClientToScreen of (0, 0)
};

class UserFrames : public UserTest, public ::testing::WithParamInterface<FrameCase> {};

// The window rectangle is the same for every style; only the client area shrinks. With a caption,
// the top takes 20 pixels and the other sides 1 each: the origin is (30 + 1, 40 + 20) and the
// height 100 - 20 - 1 = 79.
TEST_P(UserFrames, ClientAreaLiesInsideTheFrame) {
  const FrameCase& c = GetParam();
  HWND w = popup(30, 40, 200, 100, c.style);
  RECT client, rect;
  GetClientRect(w, &client);
  GetWindowRect(w, &rect);
  EXPECT_EQ(client, c.client);
  EXPECT_EQ(rect, (RECT{30, 40, 230, 140}));
  POINT p{0, 0};
  ClientToScreen(w, &p);
  EXPECT_EQ(p.x, c.clientOrigin.x);
  EXPECT_EQ(p.y, c.clientOrigin.y);
  // Must undo ClientToScreen exactly, so the point returns to (0, 0).
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, UserFrames,
    ::testing::Values(FrameCase{"Popup", 0, {0, 0, 200, 100}, {30, 40}},
                      FrameCase{"Border", WS_BORDER, {0, 0, 198, 98}, {31, 41}},
                      FrameCase{"Caption", WS_CAPTION, {0, 0, 198, 79}, {31, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserWindows, ChildGeometryIsRelativeToTheParentClientArea) {
  HWND main = popup(30, 40, 200, 100, WS_CAPTION);
  HWND c = child(main, 1, 10, 5, 60, 30, WS_BORDER);
  RECT client, rect;
  GetClientRect(c, &client);
  GetWindowRect(c, &rect);
  EXPECT_EQ(client, (RECT{0, 0, 58, 28}));
  // The parent's client area starts at (31, 60), so the child lies at (41, 65) and ends 60 and 30
  // further on.
  EXPECT_EQ(rect, (RECT{41, 65, 101, 95}));
  POINT p{0, 0};
  ClientToScreen(c, &p);
  // The child's own border adds one more pixel to each coordinate.
  EXPECT_EQ(p.x, 42);
  EXPECT_EQ(p.y, 66);
  EXPECT_EQ(hl::screenRect(c), rect);
}

TEST_F(UserWindows, MoveWindowMovesResizesAndReports) {
  HWND w = popup(0, 0, 100, 50);
  // Drops the messages that creation produced, so that the counts below belong to MoveWindow
  // alone.
  clearLog();
  EXPECT_TRUE(MoveWindow(w, 20, 30, 120, 60, TRUE));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r, (RECT{20, 30, 140, 90}));
  auto moves = messages(WM_MOVE, w);
  auto sizes = messages(WM_SIZE, w);
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_EQ(sizes.size(), 1u);
  // WM_MOVE carries the client origin, which equals the window's position here because the popup
  // has no frame.
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(20, 30));
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(120, 60));
  // The repaint flag leaves the whole new client area waiting to be painted, not just the added
  // strip.
  EXPECT_EQ(updateRect(w), (RECT{0, 0, 120, 60}));
  hl::runUntilIdle();
  EXPECT_EQ(hl::snapshotWindow(w).width, 120);
}

TEST_F(UserWindows, DestroySendsDestroyToTheWindowThenItsChildren) {
  HWND main = popup(0, 0, 200, 100);
  HWND a = child(main, 1, 0, 0, 10, 10);
  HWND a1 = child(a, 11, 0, 0, 5, 5);
  HWND b = child(main, 2, 20, 0, 10, 10);
  std::vector<HWND> order;
  bool childrenAliveDuringParentDestroy = false;
  anyHook() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_DESTROY) {
      order.push_back(h);
      // Sampled while main handles its own WM_DESTROY, the last moment at which a parent can still
      // talk to its children.
      if (h == main) childrenAliveDuringParentDestroy = IsWindow(a) && IsWindow(a1) && IsWindow(b);
    }
    return std::nullopt;
  };
  EXPECT_TRUE(DestroyWindow(main));
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], main);
  EXPECT_TRUE(childrenAliveDuringParentDestroy);
  // a before its own child a1; siblings in z-order (b was created last, so it is on top).
  EXPECT_EQ(order, (std::vector<HWND>{main, b, a, a1}));
  // Handles go stale for the whole tree, not only for the window that was named.
  for (HWND h : {main, a, a1, b}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(tt::liveWindows(), 0);
  EXPECT_FALSE(DestroyWindow(main)) << "a second destroy fails: the handle is stale";
}

// Owned popups go before their owner, the reverse of children, which hear of it after their
// parent.
TEST_F(UserWindows, DestroyingAnOwnerDestroysItsOwnedWindowsFirst) {
  HWND main = popup(0, 0, 200, 100);
  HWND box = popup(20, 20, 80, 40, WS_CAPTION, "Plain", "Box", main);
  std::vector<HWND> order;
  anyHook() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_DESTROY) order.push_back(h);
    return std::nullopt;
  };
  DestroyWindow(main);
  EXPECT_EQ(order, (std::vector<HWND>{box, main}));
  EXPECT_FALSE(IsWindow(box));
}

TEST_F(UserWindows, DestroyInsideWmDestroyIsRefused) {
  HWND main = popup(0, 0, 100, 100);
  // Starts as TRUE so that the test fails if the hook never runs.
  BOOL nested = TRUE;
  hooks()[main] = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The outer call is still destroying this window; letting a second one in would send
    // WM_DESTROY again.
    if (m == WM_DESTROY) nested = DestroyWindow(h);
    return std::nullopt;
  };
  EXPECT_TRUE(DestroyWindow(main));
  EXPECT_FALSE(nested);
  EXPECT_EQ(messages(WM_DESTROY).size(), 1u);
}

TEST_F(UserWindows, DestroyClearsFocusCaptureActivationModalityAndTimers) {
  HWND main = popup(0, 0, 200, 100);
  HWND edit = child(main, 1, 0, 0, 50, 20);
  // Focus on a child also activates its top-level window, which the assertion on GetActiveWindow
  // relies on.
  SetFocus(edit);
  SetCapture(edit);
  SetSysModalWindow(main);
  SetTimer(main, 1, 10, nullptr);
  SetTimer(edit, 2, 10, nullptr);
  // These assertions prove that the state was really set; otherwise the null results after the
  // destroy would mean nothing.
  ASSERT_EQ(GetFocus(), edit);
  ASSERT_EQ(GetActiveWindow(), main);
  ASSERT_TRUE(hl::inputGrabbed());
  DestroyWindow(main);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetSysModalWindow(), nullptr);
  EXPECT_FALSE(hl::inputGrabbed());
  EXPECT_FALSE(KillTimer(main, 1));
  EXPECT_FALSE(KillTimer(edit, 2));
  EXPECT_EQ(hl::surfaceCount(), 0);
}

// ShowWindow returns whether the window was visible before, not whether the call worked: TRUE for
// the first hide, FALSE for the second and for the show that follows.
TEST_F(UserWindows, ShowWindowReportsThePreviousStateAndHidingTheParentHidesChildren) {
  HWND main = popup(0, 0, 100, 100);
  HWND c = child(main, 1, 0, 0, 10, 10);
  clearLog();
  EXPECT_TRUE(ShowWindow(main, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_FALSE(IsWindowVisible(c)) << "a child shows only where its parent does";
  // Hiding the parent leaves the child's own style bit alone, which is why the child reappears
  // with the parent without being shown itself.
  EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(ShowWindow(main, SW_HIDE));
  auto shows = messages(WM_SHOWWINDOW, main);
  // The second hide changed nothing, so it sent no message.
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].wParam, FALSE);
  EXPECT_FALSE(ShowWindow(main, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(c));
}

// A buffer size, the text that should fit and the count returned, which leaves out the terminator.
struct TextCase {
  int16_t size;
  const char* expected;
  int16_t result;
};

class UserWindowText : public UserTest, public ::testing::WithParamInterface<TextCase> {};

// The size includes the terminator: with size 8, seven characters and a null fill bytes 0 to 7,
// and byte 8 keeps its filler.
TEST_P(UserWindowText, GetWindowTextCopiesAtMostSizeMinusOne) {
  const TextCase& c = GetParam();
  HWND w = popup(0, 0, 10, 10, 0, "Plain", "12345678");
  char buffer[16];
  // The filler is not null, so the string comparison passes only if the call wrote its own
  // terminator. Sizes must stay below 16 for the check past the end to remain inside the buffer.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetWindowText(w, buffer, c.size), c.result);
  EXPECT_STREQ(buffer, c.expected);
  EXPECT_EQ(buffer[c.size], '#') << "nothing is written past the given size";
}

INSTANTIATE_TEST_SUITE_P(Sizes, UserWindowText,
                         ::testing::Values(TextCase{1, "", 0}, TextCase{2, "1", 1},
                                           TextCase{8, "1234567", 7}, TextCase{9, "12345678", 8},
                                           TextCase{15, "12345678", 8}),
                         [](const auto& info) { return "Size" + std::to_string(info.param.size); });

TEST_F(UserWindows, WindowTextGoesThroughMessagesSoAProcedureCanOverride) {
  HWND w = popup(0, 0, 10, 10, 0, "Plain", "old");
  EXPECT_EQ(GetWindowTextLength(w), 3);
  SetWindowText(w, "new title");
  EXPECT_EQ(GetWindowTextLength(w), 9);
  char buffer[32];
  GetWindowText(w, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "new title");
  EXPECT_EQ(messages(WM_SETTEXT, w).size(), 1u);

  // Length and text are separate messages, so a procedure that makes up its text has to answer
  // both consistently.
  hooks()[w] = [](HWND, UINT m, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (m == WM_GETTEXTLENGTH) return 2;
    if (m == WM_GETTEXT) {
      char* out = static_cast<char*>(LParamToPointer(lParam));
      // The copy needs three bytes, two digits and the null; wParam is the room the caller offers.
      if (!out || wParam < 3) return 0;
      std::strcpy(out, "42");
      return 2;
    }
    return std::nullopt;
  };
  EXPECT_EQ(GetWindowTextLength(w), 2);
  EXPECT_EQ(GetWindowText(w, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "42");
}

TEST_F(UserWindows, FindWindowLooksAtTopLevelWindowsByClassAndTitle) {
  HWND a = popup(0, 0, 10, 10, 0, "Plain", "Alpha");
  HWND b = popup(0, 0, 10, 10, 0, "Brushed", "Beta");
  // Has the same class as its parent, so a search that looked into children could find it.
  child(a, 1, 0, 0, 5, 5);
  // A null title matches any title, and a null class below matches any class.
  EXPECT_EQ(FindWindow("plain", nullptr), a);
  EXPECT_EQ(FindWindow("BRUSHED", "Beta"), b);
  EXPECT_EQ(FindWindow(nullptr, "Alpha"), a);
  // Class and title must match on the same window; here each belongs to a different one.
  EXPECT_EQ(FindWindow("Plain", "Beta"), nullptr);
  EXPECT_EQ(FindWindow("Other", nullptr), nullptr) << "no other instance runs";
  EXPECT_EQ(hl::findWindow("Plain", ""), GetDlgItem(a, 1)) << "the test query finds children too";
}

// The other instance's window has a handle that counts as a window but is not among this program's
// live ones. It can be raised, which sends a request, yet closing or hiding it from here has no
// effect.
TEST(UserOtherInstance, FindWindowGivesTheOtherInstancesMainWindowToRaise) {
  hl::VirtualDesktop options;
  options.anotherInstanceRunning = true;
  hl::Session session(options);
  HWND other = FindWindow("TavrinMain", nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(IsWindow(other));
  EXPECT_EQ(hl::raiseRequestsSent(), 0);
  BringWindowToTop(other);
  EXPECT_EQ(hl::raiseRequestsSent(), 1);
  EXPECT_EQ(SendMessage(other, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(ShowWindow(other, SW_HIDE));
  EXPECT_EQ(tt::liveWindows(), 0);
}

TEST_F(UserWindows, SystemMetricsCursorAndBeep) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
  EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CYBORDER), 1);
  EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), nullptr);
  // Loading the cursor again gives the same handle, so callers share it.
  EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(hl::beepCount(), 0);
  MessageBeep(0);
  EXPECT_EQ(hl::beepCount(), 1);
}

// The sizes differ from the 640 x 480 that the fixture's tests see, so a constant in
// GetSystemMetrics would fail here.
TEST(UserScreen, ScreenSizeComesFromTheBackend) {
  hl::VirtualDesktop options;
  options.screenWidth = 1024;
  options.screenHeight = 768;
  hl::Session session(options);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  auto image = hl::snapshotScreen();
  EXPECT_EQ(image.width, 1024);
  EXPECT_EQ(image.height, 768);
}

// Handles that name nothing, or something else: every call fails without harm.
class UserBadHandles : public UserTest, public ::testing::WithParamInterface<int> {
 protected:
  // The stale case creates and destroys a window on each call, so a test should call this once and
  // keep the result.
  HWND bad() {
    switch (GetParam()) {
      case 0: return nullptr;
      case 1: {
        HWND w = popup(0, 0, 10, 10);
        DestroyWindow(w);
        return w;  // stale
      }
      // A live handle of the wrong type, so a lookup has to check the kind of object and not just
      // that it exists.
      case 2: return reinterpret_cast<HWND>(brush);  // another kind of object
      default: return reinterpret_cast<HWND>(uintptr_t(0xDEADBEEF));
    }
  }
};

TEST_P(UserBadHandles, FailCleanly) {
  HWND w = bad();
  // Counted after bad(), which may itself have made and destroyed a window.
  int windows = tt::liveWindows();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(MoveWindow(w, 0, 0, 5, 5, TRUE));
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_FALSE(EnableWindow(w, FALSE));
  EXPECT_EQ(GetParent(w), nullptr);
  EXPECT_EQ(GetDlgItem(w, 1), nullptr);
  EXPECT_EQ(GetDlgCtrlID(w), 0);
  EXPECT_EQ(GetWindowLong(w, GWL_STYLE), 0);
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(SetCapture(w), nullptr);
  EXPECT_EQ(SetSysModalWindow(w), nullptr);
  EXPECT_EQ(SetActiveWindow(w), nullptr);
  BringWindowToTop(w);
  EXPECT_EQ(DefWindowProc(w, WM_CLOSE, 0, 0), 0);
  char text[8] = "xxxxxxx";
  EXPECT_EQ(GetWindowText(w, text, sizeof text), 0);
  EXPECT_EQ(GetWindowTextLength(w), 0);
  SetWindowText(w, "x");
  // Starts with non-zero values to show that a failed call clears the rectangle instead of leaving
  // it.
  RECT r{1, 2, 3, 4};
  GetClientRect(w, &r);
  EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
  GetWindowRect(w, &r);
  EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
  POINT p{5, 6};
  ClientToScreen(w, &p);
  // Unlike the rectangles, a point that can't be converted keeps its value.
  EXPECT_EQ(p.x, 5);
  InvalidateRect(w, nullptr, TRUE);
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, &r, TRUE));
  UpdateWindow(w);
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(w, &ps), nullptr);
  EndPaint(w, &ps);
  EXPECT_EQ(ReleaseDC(w, nullptr), 0);
  if (w) {  // null is the screen, or a timer of no window
    EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0u);
    EXPECT_FALSE(KillTimer(w, 1));
    EXPECT_EQ(GetDC(w), nullptr);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(SetFocus(w), nullptr);
  }
  // A message built by hand reaches DispatchMessage without passing through the queue, so the
  // handle must be checked there too.
  MSG msg{};
  msg.hwnd = w;
  msg.message = WM_PAINT;
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_EQ(tt::liveWindows(), windows);
  // The failed GetDC and BeginPaint calls must not leave a device context behind.
  EXPECT_EQ(tt::liveDcs(), 0);
}

// The names are indexed by the parameter, so their order must follow the cases in bad(), and a new
// case needs a name here.
std::string badHandleName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"Null", "Stale", "WrongKind", "Garbage"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserBadHandles, ::testing::Values(0, 1, 2, 3), badHandleName);

TEST_F(UserWindows, NullPointersAreRefused) {
  HWND w = popup(0, 0, 10, 10);
  EXPECT_EQ(GetWindowText(w, nullptr, 10), 0);
  GetClientRect(w, nullptr);
  GetWindowRect(w, nullptr);
  ClientToScreen(w, nullptr);
  EXPECT_EQ(BeginPaint(w, nullptr), nullptr);
  EXPECT_FALSE(TranslateMessage(nullptr));
  EXPECT_EQ(DispatchMessage(nullptr), 0);
  EXPECT_EQ(LParamToPointer(0), nullptr);
  // An arbitrary number gives null instead of being cast to a pointer.
  EXPECT_EQ(LParamToPointer(12345), nullptr);
  EXPECT_EQ(tt::liveDcs(), 0);
}

// The controls keep state of their own per window; it goes with the window.
struct CountedState : tavrin::platform::WindowState {
  explicit CountedState(int& d) : deaths(d) {}
  ~CountedState() override { ++deaths; }
  // Refers to a counter in the test, which must outlive the window because the destructor writes
  // to it.
  int& deaths;
};

TEST_F(UserWindows, PerWindowStateLivesAsLongAsTheWindow) {
  int deaths = 0;
  HWND w = popup(0, 0, 10, 10);
  // The window takes ownership through the unique_ptr, so nothing here deletes the state.
  tavrin::platform::setWindowState(w, std::make_unique<CountedState>(deaths));
  EXPECT_NE(tavrin::platform::windowState<CountedState>(w), nullptr);
  EXPECT_EQ(deaths, 0);
  DestroyWindow(w);
  // The state is freed before DestroyWindow returns, and exactly once.
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(tavrin::platform::windowState<CountedState>(w), nullptr);
}

// Leaves a timer, a posted message and an unreleased device context behind on purpose, so that
// starting again has something of each to clear.
TEST_F(UserWindows, StartingAgainForgetsEverything) {
  HWND w = popup(0, 0, 10, 10);
  SetTimer(w, 1, 10, nullptr);
  PostMessage(w, WM_USER, 0, 0);
  HDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  hl::start();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(tt::liveWindows(), 0);
  EXPECT_EQ(tt::liveDcs(), 0);
  EXPECT_EQ(tt::liveGdiObjects(), 0);
  EXPECT_EQ(hl::surfaceCount(), 0);
  MSG msg;
  // The posted WM_USER must not survive into the new run.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(FindWindow("Plain", nullptr), nullptr);
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "Plain";
  // A duplicate name would return 0, so success proves that the earlier registration is gone.
  EXPECT_NE(RegisterClass(&wc), 0) << "the program's classes are gone too";
}

}  // namespace
