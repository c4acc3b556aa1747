// Focus, activation, enabling, z-order and the system-modal window.
#include "user_fixture.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace userfixture;

using UserFocus = UserTest;

void drain() { hl::runUntilIdle(); }

TEST_F(UserFocus, SetFocusSendsKillThenSetAndReturnsThePrevious) {
  HWND main = popup(0, 0, 200, 100);
  HWND a = child(main, 1, 0, 0, 50, 20);
  HWND b = child(main, 2, 60, 0, 50, 20);
  SetFocus(a);
  clearLog();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  // Exactly two messages, the loss before the gain, each naming the other window in lParam. The
  // assertion guards the indexing below.
  ASSERT_EQ(received().size(), 2u);
  EXPECT_EQ(received()[0].window, a);
  EXPECT_EQ(received()[0].message, WM_KILLFOCUS);
  EXPECT_EQ(lParamWindow(received()[0].lParam), b);
  EXPECT_EQ(received()[1].window, b);
  EXPECT_EQ(received()[1].message, WM_SETFOCUS);
  EXPECT_EQ(lParamWindow(received()[1].lParam), a);
  clearLog();
  EXPECT_EQ(SetFocus(b), b);
  EXPECT_TRUE(received().empty()) << "no messages when the focus stays";
  // A null argument takes the focus from b and gives it to no window; the return value is still
  // the previous holder.
  EXPECT_EQ(SetFocus(nullptr), b);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(messages(WM_KILLFOCUS, b).size(), 1u);
}

TEST_F(UserFocus, DisabledOrHiddenWindowsCannotTakeTheFocus) {
  HWND main = popup(0, 0, 200, 100);
  HWND a = child(main, 1, 0, 0, 50, 20);
  HWND off = child(main, 2, 60, 0, 50, 20, WS_DISABLED);
  // Made directly rather than with child(), which would add WS_VISIBLE.
  HWND hidden = CreateWindow("Plain", "", WS_CHILD, 0, 30, 10, 10, main, nullptr, nullptr, nullptr);
  HWND panel = child(main, 3, 0, 50, 100, 40, WS_DISABLED);
  // Its own style is enabled; only the parent's WS_DISABLED keeps the focus out.
  HWND inPanel = child(panel, 4, 0, 0, 10, 10);
  SetFocus(a);
  // A refusal returns null, not the current holder, and GetFocus at the end shows that a kept the
  // focus throughout.
  EXPECT_EQ(SetFocus(off), nullptr);
  EXPECT_EQ(SetFocus(hidden), nullptr);
  EXPECT_EQ(SetFocus(inPanel), nullptr) << "a child of a disabled window is disabled too";
  EXPECT_EQ(GetFocus(), a);
}

TEST_F(UserFocus, FocusDuringCreationOfAHiddenParentWorks) {
  // The program's creation handler puts the focus in its entry box before the main
  // window is shown.
  HWND edit = nullptr;
  bool created = false;
  // The hook for all windows is needed because WM_CREATE arrives before CreateWindow has returned
  // a handle to register a hook under.
  anyHook() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE && !created) {
      // Set before the entry box is made: its own WM_CREATE comes through this same hook, which
      // would otherwise create children without end.
      created = true;
      edit = CreateWindow("Plain", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 80, 25, h,
                          reinterpret_cast<HMENU>(1000), nullptr, nullptr);
      SetFocus(edit);
      SetSysModalWindow(h);
    }
    return std::nullopt;
  };
  HWND main = popup(10, 84, 622, 321);
  ASSERT_NE(edit, nullptr);
  drain();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetSysModalWindow(), main);
  EXPECT_TRUE(IsWindowVisible(edit));
}

TEST_F(UserFocus, FocusInAnInactiveWindowActivatesIt) {
  HWND a = popup(0, 0, 100, 100);
  HWND b = popup(200, 0, 100, 100);
  HWND c = child(a, 1, 0, 0, 10, 10);
  // The window created last is the active one, so the focus has to move activation back to a.
  ASSERT_EQ(GetActiveWindow(), b);
  SetFocus(c);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), c);
}

TEST_F(UserFocus, ActivationSendsActivateToBothAndRemembersTheFocus) {
  HWND a = popup(0, 0, 100, 100);
  HWND edit = child(a, 1, 0, 0, 10, 10);
  HWND b = popup(200, 0, 100, 100);
  // This also activates a, which is why SetActiveWindow(b) below returns a.
  SetFocus(edit);
  clearLog();
  EXPECT_EQ(SetActiveWindow(b), a);
  auto deact = messages(WM_ACTIVATE, a);
  auto act = messages(WM_ACTIVATE, b);
  ASSERT_EQ(deact.size(), 1u);
  ASSERT_EQ(act.size(), 1u);
  EXPECT_EQ(deact[0].wParam, WA_INACTIVE);
  EXPECT_EQ(lParamWindow(deact[0].lParam), b);
  EXPECT_EQ(act[0].wParam, WA_ACTIVE);
  EXPECT_EQ(lParamWindow(act[0].lParam), a);
  EXPECT_EQ(GetFocus(), b) << "DefWindowProc focuses a window that is activated";
  EXPECT_EQ(messages(WM_KILLFOCUS, edit).size(), 1u);
  SetActiveWindow(a);
  EXPECT_EQ(GetFocus(), edit) << "and gives the focus back where it was";
}

TEST_F(UserFocus, EnableWindowReportsTheOldStateAndDisablingDropsTheFocus) {
  HWND main = popup(0, 0, 200, 100);
  HWND edit = child(main, 1, 0, 0, 50, 20);
  SetFocus(edit);
  clearLog();
  // The return value tells whether the window was disabled before the call, so FALSE here means it
  // was enabled.
  EXPECT_FALSE(EnableWindow(main, FALSE)) << "it was enabled";
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_TRUE(IsWindowEnabled(edit)) << "its own state";
  // The focus was in a child of the disabled window, and that is enough to lose it.
  EXPECT_EQ(GetFocus(), nullptr);
  auto enables = messages(WM_ENABLE, main);
  ASSERT_EQ(enables.size(), 1u);
  EXPECT_EQ(enables[0].wParam, FALSE);
  EXPECT_TRUE(DWORD(GetWindowLong(main, GWL_STYLE)) & WS_DISABLED);
  EXPECT_TRUE(EnableWindow(main, FALSE)) << "already disabled";
  // Still one: disabling a window that is already disabled sends no second WM_ENABLE.
  EXPECT_EQ(messages(WM_ENABLE, main).size(), 1u);
  EXPECT_EQ(SetFocus(edit), nullptr);
  EXPECT_TRUE(EnableWindow(main, TRUE));
  // Null is returned both for a refusal, as two lines above, and when no window had the focus
  // before. Only GetFocus tells the two apart.
  EXPECT_EQ(SetFocus(edit), nullptr);  // the previous focus: none
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(UserFocus, ADisabledWindowIsNotActivatedAndAClickOnItBeeps) {
  HWND a = popup(0, 0, 100, 100);
  HWND b = popup(200, 0, 100, 100);
  EnableWindow(a, FALSE);
  EXPECT_EQ(SetActiveWindow(a), nullptr);
  EXPECT_EQ(GetActiveWindow(), b);
  drain();
  clearLog();
  // The point lies in a, which is disabled, so the click gives a beep, no button message and no
  // change of activation.
  hl::click(50, 50);
  drain();
  EXPECT_TRUE(messages(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(hl::beepCount(), 1);
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(UserFocus, BringWindowToTopRaisesAndActivates) {
  HWND a = popup(0, 0, 100, 100);
  popup(50, 50, 100, 100);
  // Window a paints itself black so that the pixel at (75, 75), which both windows cover, shows
  // which one is on top.
  hooks()[a] = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{0, 0, 100, 100};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  };
  drain();
  EXPECT_EQ(hl::snapshotScreen().at(75, 75), tt::rgb(255, 255, 255)) << "b is on top";
  BringWindowToTop(a);
  EXPECT_EQ(GetActiveWindow(), a);
  drain();
  EXPECT_EQ(hl::snapshotScreen().at(75, 75), 0u) << "now a is";
  clearLog();
  hl::click(75, 75);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, a).size(), 1u);
}

TEST_F(UserFocus, OwnedWindowsStayAboveTheirOwner) {
  HWND main = popup(0, 0, 200, 200);
  HWND box = popup(50, 50, 100, 100, WS_CAPTION, "Plain", "Box", main);
  HWND other = popup(100, 100, 200, 200);
  drain();
  // Raising the owner must carry its box along. Otherwise main would cover the box, and the click
  // below would miss it.
  BringWindowToTop(main);
  drain();
  clearLog();
  // The point is inside main (0 to 200), box (50 to 150) and other (100 to 300), so only the
  // z-order decides who gets the click.
  hl::click(120, 120);  // where all three overlap
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, box).size(), 1u);
  EXPECT_TRUE(messages(WM_LBUTTONDOWN, other).empty());
}

TEST_F(UserFocus, HidingTheActiveWindowActivatesAnother) {
  HWND a = popup(0, 0, 100, 100);
  HWND b = popup(200, 0, 100, 100);
  ASSERT_EQ(GetActiveWindow(), b);
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), a);
  // No visible window is left to take over, so both activation and focus end up empty.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(UserFocus, ASystemModalWindowShutsOutEveryOtherWindow) {
  HWND other = popup(300, 0, 100, 100, WS_CAPTION, "Plain", "Other");
  HWND otherChild = child(other, 1, 10, 10, 50, 30);
  HWND main = popup(0, 0, 200, 200, WS_CAPTION, "Plain", "Main");
  HWND edit = child(main, 1, 10, 10, 50, 20);
  SetFocus(edit);
  // Returns the previous system-modal window, of which there was none.
  EXPECT_EQ(SetSysModalWindow(main), nullptr);
  EXPECT_EQ(GetSysModalWindow(), main);
  EXPECT_TRUE(hl::inputGrabbed());
  drain();

  // Activation, raising and focus are each tried on the shut-out window; the two checks after them
  // show that nothing moved.
  EXPECT_EQ(SetActiveWindow(other), nullptr);
  BringWindowToTop(other);
  EXPECT_EQ(SetFocus(otherChild), nullptr);
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetFocus(), edit);

  clearLog();
  hl::clickWindow(otherChild);
  hl::typeText("7");
  drain();
  EXPECT_TRUE(messages(WM_LBUTTONDOWN, otherChild).empty());
  EXPECT_EQ(hl::beepCount(), 1) << "a click on a shut-out window beeps";
  EXPECT_EQ(messages(WM_CHAR, edit).size(), 1u) << "keys still go to the modal window's focus";
  hl::requestClose(other);
  drain();
  EXPECT_TRUE(IsWindow(other)) << "nor can the desktop close it";

  // A window the modal one owns (a message box) is not shut out.
  HWND box = popup(20, 20, 120, 60, WS_CAPTION, "Plain", "Box", main);
  // The box belongs to the modal window, so it may become active while the shut-out is in force.
  EXPECT_EQ(GetActiveWindow(), box);
  drain();
  clearLog();
  hl::clickWindow(box);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, box).size(), 1u);
  DestroyWindow(box);
  // Activation falls back to the owner, which is still system modal.
  EXPECT_EQ(GetActiveWindow(), main);

  // Destroying the modal window must also clear the modal state and release the input grab, or the
  // remaining window would stay unreachable.
  DestroyWindow(main);
  EXPECT_EQ(GetSysModalWindow(), nullptr);
  EXPECT_FALSE(hl::inputGrabbed());
  EXPECT_EQ(GetActiveWindow(), other) << "destroying it ends the shut-out";
  clearLog();
  hl::clickWindow(otherChild);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, otherChild).size(), 1u);
}

TEST_F(UserFocus, ANewWindowDoesNotGoAboveTheSystemModalOne) {
  HWND main = popup(0, 0, 200, 200);
  SetSysModalWindow(main);
  // It overlaps main at (75, 75) and would normally open on top and active; the click there shows
  // that it opened underneath.
  HWND later = popup(50, 50, 100, 100);
  EXPECT_EQ(GetActiveWindow(), main);
  drain();
  clearLog();
  hl::click(75, 75);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, main).size(), 1u);
  EXPECT_TRUE(messages(WM_LBUTTONDOWN, later).empty());
}

TEST_F(UserFocus, AShutOutWindowsCaptionDoesNotDrag) {
  HWND other = popup(300, 100, 200, 100, WS_CAPTION, "Plain", "Other");
  HWND main = popup(0, 0, 200, 100, WS_CAPTION, "Plain", "Main");
  SetSysModalWindow(main);
  drain();
  // The drag is refused, so the rectangle stays as created, while the same gesture on the modal
  // window moves it by (10, 10).
  hl::dragCaption(other, -50, 50);
  drain();
  EXPECT_EQ(hl::screenRect(other), (RECT{300, 100, 500, 200}));
  hl::dragCaption(main, 10, 10);
  drain();
  EXPECT_EQ(hl::screenRect(main), (RECT{10, 10, 210, 110}));
}

}  // namespace
