// The message queue: order of posted, paint, timer and quit messages, timers, the
// blocking GetMessage against the script, keyboard translation and input routing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavrin/headless.h"
#include "tavrin/headless_backend.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"
#include "user_fixture.h"

namespace {

using namespace userfixture;

using UserMessages = UserTest;

// Retrieves and dispatches everything waiting; returns the messages in retrieval order.
std::vector<MSG> drain(HWND filter = nullptr) {
  // Unlike the function of this name in the focus tests, this one pumps the queue itself, so the
  // tests can check which messages were retrieved and in what order.
  std::vector<MSG> out;
  MSG msg;
  while (PeekMessage(&msg, filter, 0, 0, PM_REMOVE)) {
    // PeekMessage returns true for WM_QUIT as well, so it has to be recognised by its number. It
    // is recorded but not dispatched, and whatever waits behind it stays in the queue.
    if (msg.message == WM_QUIT) {
      out.push_back(msg);
      break;
    }
    out.push_back(msg);
    // Translation comes before dispatch, so the character is posted while the key message is still
    // unhandled.
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return out;
}

std::vector<UINT> kinds(const std::vector<MSG>& messages) {
  std::vector<UINT> out;
  out.reserve(messages.size());
  for (const MSG& m : messages) out.push_back(m.message);
  return out;
}

TEST_F(UserMessages, PostedMessagesComeFirstInOrderThenPaintThenTimer) {
  HWND w = popup(0, 0, 100, 100);
  drain();
  SetTimer(w, 5, 10, nullptr);
  // The step runs once the clock reaches 50 ms, when the 10 ms timer is already due. It
  // invalidates between two posts to show that painting still comes after all posted messages.
  hl::at(50, [w] {
    PostMessage(w, WM_USER + 1, 1, 0);
    InvalidateRect(w, nullptr, TRUE);
    PostMessage(w, WM_USER + 2, 2, 0);
    PostMessage(w, WM_USER + 3, 3, 0);
  });
  MSG msg;
  // A loop that asks for one kind of message only waits for the step, taking no timer.
  ASSERT_TRUE(GetMessage(&msg, nullptr, WM_USER + 3, WM_USER + 3));
  EXPECT_EQ(hl::now(), 50u);
  // The third posted message was taken by the filter above, so the two earlier ones remain,
  // followed by the paint and the overdue timer.
  auto rest = drain();
  EXPECT_EQ(kinds(rest), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
  EXPECT_EQ(rest.back().wParam, 5);
  EXPECT_EQ(rest.back().hwnd, w);
}

TEST_F(UserMessages, OverdueTimersGiveOneMessageEachAndStartOver) {
  HWND w = popup(0, 0, 100, 100);
  drain();
  SetTimer(w, 1, 85, nullptr);
  SetTimer(w, 2, 85, nullptr);
  hl::advance(0);
  // Ten periods pass without the queue being read: a wait for something else.
  hl::at(1000, [] {});
  MSG msg;
  EXPECT_THROW(
      {
        while (GetMessage(&msg, nullptr, WM_USER, WM_USER)) {
        }
      },
      hl::ScriptExhausted);
  EXPECT_EQ(hl::now(), 1000u);
  auto got = drain();
  ASSERT_EQ(kinds(got), (std::vector<UINT>{WM_TIMER, WM_TIMER}));
  // Checks that each timer gave one message, without fixing which of the two comes first.
  EXPECT_NE(got[0].wParam, got[1].wParam);
  EXPECT_TRUE(drain().empty()) << "each timer starts its period again when its message is taken";
  // The timers restarted at 1000 ms and are next due at 1085: nothing at 1084, then one message
  // from each, which brings the log from two to four.
  hl::advance(84);
  EXPECT_TRUE(drain().empty());
  hl::advance(1);
  EXPECT_EQ(messages(WM_TIMER).size(), 4u);
}

TEST_F(UserMessages, ASecondSetTimerReplacesTheFirst) {
  HWND w = popup(0, 0, 100, 100);
  hl::runUntilIdle();
  EXPECT_EQ(SetTimer(w, 0, 85, nullptr), 1u) << "success is non-zero, even for identifier 0";
  // The first timer would fire at 85 ms. Replaced at 50 ms it is due at 135, so there is nothing
  // at 134 and one tick at 135.
  hl::advance(50);
  EXPECT_EQ(SetTimer(w, 0, 85, nullptr), 1u);  // restarts: next tick 85 ms from now
  hl::advance(84);
  EXPECT_TRUE(messages(WM_TIMER).empty());
  hl::advance(1);
  EXPECT_EQ(messages(WM_TIMER).size(), 1u) << "replaced, not doubled";
  // Three more periods add three ticks to the one already logged.
  hl::advance(85 * 3);
  EXPECT_EQ(messages(WM_TIMER).size(), 4u);
  EXPECT_EQ(SetTimer(w, 7, 20, nullptr), 7u);
  EXPECT_TRUE(KillTimer(w, 0));
  // A second kill finds no such timer and reports failure.
  EXPECT_FALSE(KillTimer(w, 0));
  clearLog();
  // Only timer 7 is left, and 20 ms periods fit five times into 100 ms.
  hl::advance(100);
  auto ticks = messages(WM_TIMER);
  ASSERT_EQ(ticks.size(), 5u);
  for (const auto& t : ticks) EXPECT_EQ(t.wParam, 7);
}

TEST_F(UserMessages, TimerCallbacksAreCalledInsteadOfTheWindowProcedure) {
  HWND w = popup(0, 0, 100, 100);
  hl::runUntilIdle();
  // A timer callback is a plain function pointer, so the lambdas cannot capture and must record
  // into statics. These are cleared because they would survive a repeated run of the test.
  static std::vector<std::pair<HWND, UINT>> calls;
  static std::vector<DWORD> times;
  calls.clear();
  times.clear();
  SetTimer(w, 9, 30, [](HWND h, UINT m, UINT id, DWORD t) {
    calls.push_back({h, id});
    times.push_back(t);
    EXPECT_EQ(m, WM_TIMER);
  });
  // Without a window the identifier argument is not used; the returned one is what the callback
  // receives and what KillTimer needs.
  UINT threadTimer = SetTimer(nullptr, 0, 50, [](HWND h, UINT, UINT id, DWORD) {
    calls.push_back({h, id});
  });
  EXPECT_NE(threadTimer, 0u);
  hl::advance(100);
  EXPECT_TRUE(messages(WM_TIMER).empty());
  // In 100 ms the first timer fires at 30, 60 and 90 and the second at 50 and 100: five calls, the
  // second of them from the windowless timer.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], std::make_pair(w, UINT(9)));
  EXPECT_EQ(times[0], 30u);
  EXPECT_EQ(calls[1], std::make_pair(HWND(nullptr), threadTimer));
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
}

TEST_F(UserMessages, GetMessageWaitsForTheNextTimerOnTheVirtualClock) {
  HWND w = popup(0, 0, 100, 100);
  SetTimer(w, 1, 85, nullptr);
  MSG msg;
  int ticks = 0;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER) {
      ++ticks;
      // The virtual clock jumps straight to each due time, so ticks fall on exact multiples of 85
      // and the test does not depend on real time.
      EXPECT_EQ(msg.time, DWORD(85 * ticks));
      EXPECT_EQ(GetTickCount(), DWORD(85 * ticks));
      // Makes a later GetMessage return zero, which ends the loop, with the exit code 4 in wParam.
      if (ticks == 70) PostQuitMessage(4);
    }
    DispatchMessage(&msg);
  }
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 4);
  EXPECT_EQ(ticks, 70);
}

TEST_F(UserMessages, ScriptExhaustedEndsAWaitThatNothingCanEnd) {
  HWND w = popup(0, 0, 100, 100);
  SetTimer(w, 1, 100, nullptr);
  int ticks = 0;
  hooks()[w] = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Killing the timer on its third tick, at 300 ms, leaves nothing that could produce a message,
    // so the next wait throws instead of blocking for ever.
    if (m == WM_TIMER && ++ticks == 3) KillTimer(h, 1);
    return std::nullopt;
  };
  MSG msg;
  try {
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    // Reached only if GetMessage returned zero, which would mean a quit message that no code here
    // posts.
    FAIL() << "the loop ended without the script running out";
  } catch (const hl::ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("exhausted"), std::string::npos);
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(hl::now(), 300u);
}

TEST_F(UserMessages, ScriptStepsRunInOrderAsTheProgramWaits) {
  HWND w = popup(0, 0, 100, 100);
  std::vector<std::pair<int, uint32_t>> ran;
  // at() takes an absolute time, while after() counts from the step before it and then() adds no
  // delay. The steps therefore run at 100, 100 + 50, again 150, and 150 + 10.
  hl::at(100, [&] { ran.push_back({1, hl::now()}); });
  hl::after(50, [&] { ran.push_back({2, hl::now()}); });
  hl::then([&] { ran.push_back({3, hl::now()}); });
  hl::after(10, [&] {
    ran.push_back({4, hl::now()});
    // Ends the loop in stages: the default handling of WM_CLOSE destroys the window, and the hook
    // answers WM_DESTROY by posting the quit message.
    PostMessage(w, WM_CLOSE, 0, 0);
  });
  hooks()[w] = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_DESTROY) PostQuitMessage(0);
    return std::nullopt;
  };
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
  EXPECT_EQ(ran, (std::vector<std::pair<int, uint32_t>>{{1, 100}, {2, 150}, {3, 150}, {4, 160}}));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(UserMessages, QuitComesAfterPostedMessagesAndBeforePaint) {
  HWND w = popup(0, 0, 100, 100);
  drain();
  PostMessage(w, WM_USER, 0, 0);
  // Called before the window is invalidated and after the post, so the order checked below comes
  // from priority as well as from time of arrival.
  PostQuitMessage(2);
  InvalidateRect(w, nullptr, TRUE);
  MSG msg;
  EXPECT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 2);
  // The paint can be seen only because the quit message was used up by the GetMessage above.
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_PAINT) << "the quit message is taken once";
}

TEST_F(UserMessages, RunUntilIdleLeavesTheQuitMessageForTheLoop) {
  popup(0, 0, 100, 100);
  PostQuitMessage(0);
  // Must neither hang on the pending quit message nor consume it, since the program's own loop
  // needs it to end.
  hl::runUntilIdle();
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
}

TEST_F(UserMessages, PeekWithoutRemovingLeavesTheMessage) {
  HWND w = popup(0, 0, 100, 100);
  drain();
  PostMessage(w, WM_USER, 11, 22);
  MSG msg;
  // Looks at the message and leaves it, so the second call has to find the same one and the third
  // none.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 11);
  EXPECT_EQ(msg.lParam, 22);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserMessages, FiltersSelectByWindowAndRange) {
  HWND a = popup(0, 0, 100, 100);
  HWND b = popup(0, 0, 100, 100);
  HWND c = child(a, 1, 0, 0, 10, 10);
  drain();
  PostMessage(b, WM_USER, 0, 0);
  PostMessage(c, WM_USER + 5, 0, 0);
  PostMessage(a, WM_USER + 9, 0, 0);
  MSG msg;
  // The message for b was posted first but is skipped, because b is neither a nor a child of a.
  // Zero for both limits means no restriction on the message number.
  ASSERT_TRUE(PeekMessage(&msg, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, c) << "a window filter takes its children's messages too";
  // The range picks WM_USER + 9 out from behind the still waiting message for b, which the
  // unfiltered call then finds.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 6, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 9);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
}

TEST_F(UserMessages, MessagesForADestroyedWindowAreDropped) {
  HWND w = popup(0, 0, 100, 100);
  drain();
  PostMessage(w, WM_USER, 0, 0);
  DestroyWindow(w);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // The error value is -1 and not zero, so a loop that only tests for non-zero would carry on
  // after it.
  EXPECT_EQ(GetMessage(&msg, w, 0, 0), -1) << "waiting for a window that is gone fails";
}

TEST_F(UserMessages, SendMessageCallsTheProcedureAtOnce) {
  HWND w = popup(0, 0, 100, 100);
  hooks()[w] = [](HWND, UINT m, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (m == WM_USER) return LRESULT(wParam) + lParam;
    return std::nullopt;
  };
  // The result comes straight back from the hook and the log has its entry although no loop has
  // run, so the queue was not involved.
  EXPECT_EQ(SendMessage(w, WM_USER, 40, 2), 42);
  EXPECT_EQ(messages(WM_USER).size(), 1u);
}

TEST_F(UserMessages, CloseDestroysByDefaultAndAProcedureCanRefuse) {
  HWND keep = popup(0, 0, 100, 100);
  HWND close = popup(0, 0, 100, 100);
  hooks()[keep] = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Answering here keeps DefWindowProc from seeing WM_CLOSE, and it is DefWindowProc that
    // destroys the window.
    if (m == WM_CLOSE) return 0;
    return std::nullopt;
  };
  SendMessage(keep, WM_CLOSE, 0, 0);
  SendMessage(close, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(keep));
  EXPECT_FALSE(IsWindow(close));
}

TEST_F(UserMessages, TypedTextArrivesAsKeyDownCharKeyUp) {
  HWND w = popup(0, 0, 100, 100);
  SetFocus(w);
  drain();
  clearLog();
  hl::typeText("a1");
  drain();
  EXPECT_EQ(sequence(w, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}),
            (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  auto downs = messages(WM_KEYDOWN);
  auto chars = messages(WM_CHAR);
  ASSERT_EQ(chars.size(), 2u);
  // A key message carries the key's code, which for letters is the capital, while the character
  // message carries the text as typed.
  EXPECT_EQ(downs[0].wParam, 'A');
  EXPECT_EQ(chars[0].wParam, 'a');
  EXPECT_EQ(downs[1].wParam, '1');
  EXPECT_EQ(chars[1].wParam, '1');
}

TEST_F(UserMessages, WithoutTranslationNoCharactersArrive) {
  HWND w = popup(0, 0, 100, 100);
  SetFocus(w);
  drain();
  clearLog();
  // Characters are made by TranslateMessage, which the loop below leaves out on purpose, so only
  // the key messages arrive.
  hl::typeText("xy");
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(messages(WM_KEYDOWN).size(), 2u);
  EXPECT_TRUE(messages(WM_CHAR).empty());
}

struct ControlKeyCase {
  uint16_t vk;
  WPARAM character;
};

// Combines the recording fixture with a test parameter, so each control key runs in a session of
// its own.
class UserControlKeys : public UserTest, public ::testing::WithParamInterface<ControlKeyCase> {};

TEST_P(UserControlKeys, TranslateGivesControlCharactersForKeysThatTypeNoText) {
  HWND w = popup(0, 0, 100, 100);
  SetFocus(w);
  drain();
  clearLog();
  hl::keyDown(GetParam().vk);  // a desktop reports no typed text for these
  hl::keyUp(GetParam().vk);
  drain();
  auto chars = messages(WM_CHAR, w);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wParam, GetParam().character);
  clearLog();
  hl::pressKey(GetParam().vk);  // and where it does, the character comes once
  drain();
  EXPECT_EQ(messages(WM_CHAR, w).size(), 1u);
}

// Test name suffixes have to be unique and free of punctuation, so the key code is used: Enter,
// code 13, becomes "Vk13".
std::string controlKeyName(const ::testing::TestParamInfo<ControlKeyCase>& info) {
  return "Vk" + std::to_string(info.param.vk);
}

INSTANTIATE_TEST_SUITE_P(Keys, UserControlKeys,
                         ::testing::Values(ControlKeyCase{VK_BACK, 0x08},
                                           ControlKeyCase{VK_RETURN, 0x0D},
                                           ControlKeyCase{VK_ESCAPE, 0x1B},
                                           ControlKeyCase{VK_TAB, 0x09}),
                         controlKeyName);

TEST_F(UserMessages, KeysWithoutTextGiveNoCharacter) {
  HWND w = popup(0, 0, 100, 100);
  SetFocus(w);
  drain();
  clearLog();
  // Both keys reach the window as key messages, but translation finds nothing to type for them.
  hl::pressKey(VK_LEFT);
  hl::pressKey(VK_DELETE);
  drain();
  EXPECT_EQ(messages(WM_KEYDOWN, w).size(), 2u);
  EXPECT_TRUE(messages(WM_CHAR).empty());
}

TEST_F(UserMessages, KeysGoToTheFocusWindowOrAsSystemKeysToTheActiveOne) {
  HWND main = popup(0, 0, 100, 100);
  HWND edit = child(main, 1, 0, 0, 50, 20);
  SetFocus(edit);
  drain();
  clearLog();
  hl::typeText("5");
  drain();
  EXPECT_EQ(messages(WM_KEYDOWN, edit).size(), 1u);
  EXPECT_EQ(messages(WM_CHAR, edit).size(), 1u);
  EXPECT_TRUE(messages(WM_KEYDOWN, main).empty());
  // With no focus window, keys go to the active window as system keys, and the plain digit then
  // produces no WM_CHAR.
  SetFocus(nullptr);
  clearLog();
  hl::typeText("5");
  drain();
  EXPECT_EQ(messages(WM_SYSKEYDOWN, main).size(), 1u);
  EXPECT_TRUE(messages(WM_CHAR).empty());
}

TEST_F(UserMessages, MouseGoesToTheDeepestVisibleEnabledWindowInClientCoordinates) {
  // The frame takes 1 pixel on the left and 20 at the top, caption included, which turns the
  // window's (100, 100) into that client origin.
  HWND main = popup(100, 100, 300, 200, WS_CAPTION);  // client origin (101, 120)
  HWND panel = child(main, 1, 10, 10, 200, 100);
  HWND button = child(panel, 2, 20, 20, 50, 30);
  HWND off = child(panel, 3, 100, 20, 50, 30, WS_DISABLED);
  drain();
  clearLog();
  // Adds up the origins of main, panel and button and then an offset of (5, 7), which is what must
  // come back in lParam.
  hl::click(101 + 10 + 20 + 5, 120 + 10 + 20 + 7);
  drain();
  auto downs = messages(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].window, button);
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(5, 7));
  // The key state describes the moment just after the event, so the press includes its own button
  // and the release does not.
  EXPECT_EQ(downs[0].wParam, MK_LBUTTON);
  auto ups = messages(WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].wParam, 0) << "the button is up again";

  // One pixel inside the disabled child, which sits at (100, 20) in the panel, so the panel
  // receives the click at (101, 21).
  clearLog();
  hl::click(101 + 10 + 100 + 1, 120 + 10 + 20 + 1);  // on the disabled child
  drain();
  downs = messages(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].window, panel) << "a disabled child takes no input: its parent does";
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(101, 21));
  EXPECT_TRUE(messages(WM_LBUTTONDOWN, off).empty());

  clearLog();
  // y = 105 lies in the window but above its client area, which starts at 120.
  hl::click(150, 105);  // on the caption
  drain();
  EXPECT_TRUE(messages(WM_LBUTTONDOWN).empty()) << "the caption is not client area";
  EXPECT_EQ(hl::beepCount(), 0);
}

TEST_F(UserMessages, CaptureTakesTheMouseWherEverItIs) {
  HWND a = popup(0, 0, 100, 100);
  HWND b = popup(200, 0, 100, 100);
  HWND c = child(a, 1, 10, 10, 20, 20);
  drain();
  EXPECT_EQ(SetCapture(c), nullptr);
  EXPECT_EQ(GetCapture(), c);
  clearLog();
  // The point is over b, but the capturing child gets it relative to its own origin (10, 10), so
  // as (240, 40).
  hl::mouseMove(250, 50);
  hl::mouseDown(5, 5);
  drain();
  auto moves = messages(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].window, c);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(240, 40));
  auto downs = messages(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].window, c);
  // Left of and above the child the coordinates are negative: 5 - 10 = -5. LOWORD is unsigned and
  // would give 65531, hence the cast to int16_t.
  EXPECT_EQ(int16_t(LOWORD(downs[0].lParam)), -5);
  EXPECT_EQ(int16_t(HIWORD(downs[0].lParam)), -5);
  EXPECT_TRUE(messages(WM_MOUSEMOVE, b).empty());
  EXPECT_EQ(SetCapture(a), c);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  clearLog();
  // The same position as the captured move, but with the capture released the window under the
  // mouse gets the event.
  hl::mouseUp(250, 50);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONUP, b).size(), 1u);
}

// Input that waits in the queue goes where the windows stand when it is taken: a capture
// or a focus taken while handling one event holds for the events behind it.
TEST_F(UserMessages, WaitingInputFollowsACaptureTakenOnThePress) {
  HWND a = popup(0, 0, 100, 100);
  HWND b = popup(200, 0, 100, 100);
  HWND c = child(a, 1, 10, 10, 20, 20);
  hooks()[c] = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Capture is taken while the press is being handled, when the move and the release are already
    // queued behind it.
    if (m == WM_LBUTTONDOWN) SetCapture(h);
    if (m == WM_LBUTTONUP) ReleaseCapture();
    return std::nullopt;
  };
  drain();
  clearLog();
  // All four events are queued before any is dispatched; had each been given its window on
  // arrival, the move and release would have gone to b.
  hl::mouseDown(15, 15);
  hl::mouseMove(250, 50);
  hl::mouseUp(250, 50);
  hl::mouseMove(250, 60);
  drain();
  EXPECT_EQ(sequence(c, {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
  auto moves = messages(WM_MOUSEMOVE, c);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(240, 40));
  // Position and target are worked out when the event is taken, but the button state belongs to
  // the time it happened.
  EXPECT_EQ(moves[0].wParam, MK_LBUTTON) << "the button as it was when the mouse moved";
  auto ups = messages(WM_LBUTTONUP, c);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].lParam, MAKELPARAM(240, 40));
  EXPECT_EQ(ups[0].wParam, 0);
  EXPECT_TRUE(messages(WM_LBUTTONUP, b).empty());
  moves = messages(WM_MOUSEMOVE, b);
  ASSERT_EQ(moves.size(), 1u) << "once released, the mouse goes to the window under it";
  // The capture ended while the release was handled, so the last move goes to b, whose origin is
  // (200, 0): (250, 60) becomes (50, 60).
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(50, 60));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UserMessages, WaitingKeysFollowAFocusMovedByAKey) {
  HWND main = popup(0, 0, 200, 100);
  HWND first = child(main, 1, 0, 0, 50, 20);
  HWND second = child(main, 2, 60, 0, 50, 20);
  hooks()[first] = [second](HWND, UINT m, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_KEYDOWN && wParam == VK_TAB) SetFocus(second);
    return std::nullopt;
  };
  SetFocus(first);
  drain();
  clearLog();
  // Only the press is sent, so the single key-up checked at the end belongs to the x.
  hl::keyDown(VK_TAB);
  hl::typeText("x");
  drain();
  auto chars = messages(WM_CHAR);
  ASSERT_EQ(chars.size(), 2u);
  // The character is posted to the window of the key message, before dispatching that message
  // moves the focus.
  EXPECT_EQ(chars[0].window, first) << "the Tab's own character";
  EXPECT_EQ(chars[1].window, second);
  EXPECT_EQ(chars[1].wParam, 'x');
  EXPECT_EQ(messages(WM_KEYUP, second).size(), 1u);
}

TEST_F(UserMessages, PeekingAtInputWithoutRemovingItActivatesNothingYet) {
  HWND below = popup(0, 0, 100, 100);
  HWND above = popup(200, 0, 100, 100);
  drain();
  ASSERT_EQ(GetActiveWindow(), above);
  hl::mouseDown(50, 40);
  MSG peeked, taken;
  // Peeking already names the target window, but activation must wait until the press is really
  // removed.
  ASSERT_TRUE(PeekMessage(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(peeked.message, WM_LBUTTONDOWN);
  EXPECT_EQ(peeked.hwnd, below);
  EXPECT_EQ(GetActiveWindow(), above);
  ASSERT_TRUE(PeekMessage(&taken, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(taken.message, WM_LBUTTONDOWN);
  EXPECT_EQ(taken.hwnd, below);
  EXPECT_EQ(taken.lParam, MAKELPARAM(50, 40));
  // Both retrievals describe the same event, so the time must not be stamped anew when it is
  // taken.
  EXPECT_EQ(taken.time, peeked.time);
  EXPECT_EQ(GetActiveWindow(), below) << "taking the press activates its window";
}

TEST_F(UserMessages, TheTopmostWindowUnderTheMouseGetsItAndIsActivatedByAClick) {
  HWND below = popup(0, 0, 200, 200);
  HWND above = popup(100, 100, 200, 200);
  drain();
  ASSERT_EQ(GetActiveWindow(), above);
  clearLog();
  hl::click(150, 150);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, above).size(), 1u);
  EXPECT_TRUE(messages(WM_LBUTTONDOWN, below).empty());
  // Only `below` covers this point. The click activates it and raises it too, so the overlap at
  // (150, 150) belongs to it afterwards.
  hl::click(50, 50);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, below).size(), 1u);
  EXPECT_EQ(GetActiveWindow(), below);
  // Without this the press at (50, 50) would be counted again in the last check.
  clearLog();
  hl::click(150, 150);  // now `below` is on top there
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, below).size(), 1u);
}

TEST_F(UserMessages, DoubleClicksOnlyForClassesThatAskForThem) {
  WNDCLASS wc{};
  // This style is the only difference that matters here from the fixture's "Plain" class, which
  // gets two ordinary presses from the same gesture.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "Clicky";
  RegisterClass(&wc);
  HWND plain = popup(0, 0, 100, 100);
  HWND clicky = popup(200, 0, 100, 100, 0, "Clicky");
  drain();
  clearLog();
  hl::click(50, 50);
  hl::click(50, 50);
  hl::click(250, 50);
  hl::click(250, 50);
  drain();
  EXPECT_EQ(messages(WM_LBUTTONDOWN, plain).size(), 2u);
  EXPECT_EQ(messages(WM_LBUTTONDOWN, clicky).size(), 1u);
  // The double-click message replaces the second press rather than following it, which is why the
  // window logged a single WM_LBUTTONDOWN.
  EXPECT_EQ(messages(WM_LBUTTONDBLCLK, clicky).size(), 1u);
}

TEST_F(UserMessages, DesktopRequestsBecomeMessages) {
  HWND main = popup(0, 0, 100, 100, WS_CAPTION, "Plain", "Main");
  HWND other = popup(50, 50, 100, 100, WS_CAPTION, "Plain", "Other");
  HWND c = child(main, 1, 10, 10, 20, 20);
  drain();
  ASSERT_EQ(GetActiveWindow(), other);

  hl::requestRaise();  // a second start: the first window the program made comes up
  drain();
  EXPECT_EQ(GetActiveWindow(), main);

  hl::runUntilIdle();  // on the screen: an expose now means the desktop lost what it showed
  clearLog();
  hl::expose(main);
  hl::runUntilIdle();
  // Exposing a window repaints it and its child, once each, and leaves the overlapping window
  // alone.
  EXPECT_EQ(messages(WM_PAINT, main).size(), 1u);
  EXPECT_EQ(messages(WM_PAINT, c).size(), 1u);
  EXPECT_TRUE(messages(WM_PAINT, other).empty());

  // A window never presented yet, exposed as the desktop maps it, is shown as it was
  // painted, without painting it again.
  HWND fresh = popup(300, 300, 40, 30, 0, "Brushed", "Fresh");
  drain();
  clearLog();
  hl::expose(fresh);
  hl::runUntilIdle();
  EXPECT_TRUE(messages(WM_PAINT, fresh).empty());
  // The middle of the 40 by 30 window shows the class brush, so the earlier painting was kept and
  // presented.
  EXPECT_EQ(hl::snapshotWindow(fresh).at(20, 15), kBrushPixel);

  // The desktop's request becomes WM_CLOSE, and with no hook to refuse it the default handling
  // destroys the window.
  hl::requestClose(other);
  auto got = drain();
  EXPECT_EQ(messages(WM_CLOSE, other).size(), 1u);
  EXPECT_FALSE(IsWindow(other));
}

// The same whether the layer drags the caption or the backend does (as the SDL one).
TEST_F(UserMessages, DraggingTheCaptionMovesTheWindow) {
  for (bool native : {false, true}) {
    SCOPED_TRACE(native ? "the backend drags" : "the layer drags");
    hl::VirtualDesktop options;
    options.nativeCaptionDrags = native;
    // Starts a new session with an empty log, so the windows and messages of the first pass do not
    // reach the second.
    restart(options);
    HWND w = popup(100, 100, 200, 100, WS_CAPTION, "Plain", "Drag me");
    HWND shutOut = popup(400, 300, 100, 100, WS_CAPTION | WS_DISABLED, "Plain", "Disabled");
    drain();
    clearLog();
    hl::dragCaption(w, 30, -40);
    hl::dragCaption(shutOut, 10, 10);
    drain();
    // Moved by (30, -40) from (100, 100) to (130, 60), with the size of 200 by 100 unchanged.
    EXPECT_EQ(hl::screenRect(w), (RECT{130, 60, 330, 160}));
    EXPECT_EQ(hl::screenRect(shutOut), (RECT{400, 300, 500, 400})) << "a disabled window stays";
    auto moves = messages(WM_MOVE, w);
    ASSERT_EQ(moves.size(), 1u);
    // WM_MOVE reports the client origin and not the window's corner: 130 + 1 and 60 + 20.
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(131, 80));
    EXPECT_TRUE(messages(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(messages(WM_LBUTTONUP).empty());
  }
}

// A modal loop inside a window procedure, the way MessageBox runs one: the owner is
// disabled, its timer still ticks, and the loop ends when the box is closed.
TEST_F(UserMessages, AModalLoopKeepsDispatchingTheOwnersMessages) {
  HWND main = popup(0, 0, 300, 200);
  HWND edit = child(main, 1, 10, 10, 50, 20);
  SetFocus(edit);
  SetTimer(main, 0, 85, nullptr);
  int ticksDuringBox = 0;
  bool boxDone = false;
  hooks()[main] = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // This hook is entered again from the loop it runs below, since the owner's timer messages are
    // dispatched there; the flag limits the count to the time before the box closes.
    if (m == WM_TIMER && !boxDone) ++ticksDuringBox;
    if (m != WM_USER) return std::nullopt;
    EnableWindow(h, FALSE);
    HWND box = popup(50, 50, 150, 80, WS_CAPTION, "Plain", "Box", h);
    EXPECT_EQ(GetActiveWindow(), box);
    // Posted at 100 ms, the box is clicked at about 600, by which time the 85 ms timer has come
    // due seven times; the check below asks for at least five.
    hl::at(hl::now() + 500, [box] { hl::clickWindow(box); });
    hooks()[box] = [&](HWND b, UINT bm, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (bm == WM_LBUTTONUP) {
        boxDone = true;
        // The owner has to be enabled before the box goes, because a disabled window cannot be
        // activated and activation would not return to it.
        EnableWindow(GetParent(b), TRUE);
        DestroyWindow(b);
      }
      return std::nullopt;
    };
    MSG msg;
    // The flag is tested first, so that once the box is closed the loop does not wait for another
    // message that belongs to the outer loop. A quit message would end it as well.
    while (!boxDone && GetMessage(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    return 0;
  };
  hl::at(100, [main] { PostMessage(main, WM_USER, 0, 0); });
  // Comes well after the box has been clicked and ends the outer loop, which the owner's endless
  // timer would otherwise keep running.
  hl::after(1000, [] { PostQuitMessage(0); });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  EXPECT_TRUE(boxDone);
  EXPECT_GE(ticksDuringBox, 5) << "the owner's timer went on ticking behind the box";
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetFocus(), edit) << "the focus comes back where it was";
}

}  // namespace
