// The "edit" control: one line of Windows-1252 text with caret, selection, clipboard and
// the mouse, in the System font; without ES_AUTOHSCROLL it holds only what fits its width.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "gdi/gdi.h"
#include "handles.h"
#include "tavrin/windows.h"
#include "text/text.h"
#include "user/user.h"

namespace tavrin::platform {

namespace {

constexpr UINT kCaretTimer = 0x7E1;
constexpr UINT kCaretBlinkMs = 500;
constexpr int kMargin = 2;          // between the border and the text, each side
constexpr size_t kMaxText = 30000;  // the platform's default limit, well inside int16_t

// The text itself is the window's text, so every query of the window manager sees it.
struct EditState : WindowState {
  int caret = 0;   // insertion point, 0..size
  int anchor = 0;  // the selection's fixed end; the selection is [min, max) of the two
  bool focused = false;
  bool caretOn = false;
  bool dragging = false;

  int selStart() const { return std::min(caret, anchor); }
  int selEnd() const { return std::max(caret, anchor); }
  bool hasSelection() const { return caret != anchor; }
};

EditState* stateOf(HWND edit) { return windowState<EditState>(edit); }

std::string& textOf(HWND edit) { return window(edit)->text; }

// Where the text goes inside the client area (the window manager draws the border
// outside it), for the DC's font.
struct Layout {
  int textLeft = kMargin;
  int textRight = 0;  // nothing is drawn right of this
  int textTop = 0;
  int lineHeight = 16;
  RECT client{};
};

Layout layoutFor(HWND edit, HDC dc) {
  Layout l;
  GetClientRect(edit, &l.client);
  TEXTMETRIC tm{};
  if (GetTextMetrics(dc, &tm) && tm.tmHeight > 0) l.lineHeight = tm.tmHeight;
  l.textRight = l.client.right - kMargin;
  l.textTop = (l.client.bottom - l.lineHeight) / 2;
  return l;
}

// x of each insertion point 0..size, relative to the text's left edge, laid out in one
// pass (measuring every prefix apart would cost the square of a long text's length).
std::vector<int> prefixWidths(HDC dc, const std::string& text) {
  Dc* d = lookup<Dc>(dc);
  const FontInstance* font = d ? dcFont(*d) : nullptr;
  std::vector<int> widths = font ? layoutRun(*font, text, TextStyle{}) : std::vector<int>{};
  widths.resize(text.size() + 1, widths.empty() ? 0 : widths.back());
  return widths;
}

// The insertion point nearest to a client x.
int hitTest(HWND edit, int x) {
  HDC dc = GetDC(edit);
  Layout l = layoutFor(edit, dc);
  std::vector<int> widths = prefixWidths(dc, textOf(edit));
  ReleaseDC(edit, dc);
  int rel = x - l.textLeft;
  size_t best = 0;
  for (size_t i = 1; i < widths.size(); ++i)
    if (std::abs(widths[i] - rel) < std::abs(widths[best] - rel)) best = i;
  return int(best);
}

bool fits(HWND edit, const std::string& text) {
  if (text.size() > kMaxText) return false;
  HDC dc = GetDC(edit);
  Layout l = layoutFor(edit, dc);
  bool ok = prefixWidths(dc, text).back() <= l.textRight - l.textLeft;
  ReleaseDC(edit, dc);
  return ok;
}

// The caret shows at once after it moves or the text changes, and blinks from there.
void restartBlink(HWND edit, EditState& s) {
  if (!s.focused) return;
  s.caretOn = true;
  SetTimer(edit, kCaretTimer, kCaretBlinkMs, nullptr);
}

void redraw(HWND edit, EditState& s) {
  restartBlink(edit, s);
  InvalidateRect(edit, nullptr, FALSE);
}

// After a change by the user: repaint, then tell the parent (which may do anything,
// destroying us included, so nothing of ours is touched after that).
void userChanged(HWND edit, EditState& s) {
  redraw(edit, s);
  notifyParent(edit, EN_CHANGE);
}

// Refusing input: the beep, and EN_MAXTEXT as the platform sends it.
void refuse(HWND edit) {
  MessageBeep(0);
  notifyParent(edit, EN_MAXTEXT);
}

void copySelection(HWND edit, const EditState& s) {
  if (!s.hasSelection()) return;
  setClipboardText(std::string_view(textOf(edit))
                       .substr(size_t(s.selStart()), size_t(s.selEnd() - s.selStart())));
}

void deleteSelection(HWND edit, EditState& s) {
  if (!s.hasSelection()) return;
  textOf(edit).erase(size_t(s.selStart()), size_t(s.selEnd() - s.selStart()));
  s.caret = s.anchor = s.selStart();
  userChanged(edit, s);
}

void cut(HWND edit, EditState& s) {
  copySelection(edit, s);
  deleteSelection(edit, s);
}

// Puts as much of the clipboard's first line in place of the selection as fits the box.
void paste(HWND edit, EditState& s) {
  std::string insert = clipboardText();
  // One line is all a single-line box takes; anything after the first line is cut off.
  const std::string breaks("\r\n\0", 3);
  size_t end = insert.find_first_of(breaks);
  const bool restCut =
      end != std::string::npos && insert.find_first_not_of(breaks, end) != std::string::npos;
  if (end != std::string::npos) insert.resize(end);
  if (insert.empty()) {
    if (restCut) refuse(edit);  // a clipboard of lines that starts with an empty one
    return;
  }

  const std::string& text = textOf(edit);
  std::string before = text.substr(0, size_t(s.selStart()));
  std::string after = text.substr(size_t(s.selEnd()));
  size_t keep = insert.size();
  if (!fits(edit, before + insert + after)) {
    // Text grows wider with every character, so the longest part that fits is found by halving.
    size_t lo = 0, hi = std::min(insert.size(), kMaxText);
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      std::string candidate = before;
      if (fits(edit, candidate.append(insert, 0, mid).append(after)))
        lo = mid;
      else
        hi = mid - 1;
    }
    keep = lo;
  }
  if (keep == 0) {
    refuse(edit);  // nothing of it fits: the text and its selection stay
    return;
  }
  textOf(edit) = before + insert.substr(0, keep) + after;
  s.caret = s.anchor = int(before.size() + keep);
  bool whole = keep == insert.size() && !restCut;
  userChanged(edit, s);
  if (!whole) refuse(edit);
}

void typeChar(HWND edit, EditState& s, unsigned char c) {
  std::string& text = textOf(edit);
  if (c == VK_BACK) {
    if (s.hasSelection()) {
      deleteSelection(edit, s);
    } else if (s.caret > 0) {
      text.erase(size_t(s.caret - 1), 1);
      s.caret = s.anchor = s.caret - 1;
      userChanged(edit, s);
    }
    return;
  }
  if (c < 0x20) return;  // other control characters are not text
  std::string candidate =
      text.substr(0, size_t(s.selStart())) + char(c) + text.substr(size_t(s.selEnd()));
  if (!fits(edit, candidate)) {
    refuse(edit);
    return;
  }
  text = std::move(candidate);
  s.caret = s.anchor = s.selStart() + 1;
  userChanged(edit, s);
}

// Moves the caret; with Shift the selection grows from its anchor, without it collapses.
void moveCaret(HWND edit, EditState& s, int to, bool extend) {
  s.caret = std::clamp(to, 0, int(textOf(edit).size()));
  if (!extend) s.anchor = s.caret;
  redraw(edit, s);
}

void keyDown(HWND edit, EditState& s, WPARAM vk) {
  bool shift = keyHeld(VK_SHIFT);
  bool ctrl = keyHeld(VK_CONTROL);
  int n = int(textOf(edit).size());
  switch (vk) {
    case VK_LEFT:
      if (!shift && s.hasSelection())
        moveCaret(edit, s, s.selStart(), false);
      else
        moveCaret(edit, s, s.caret - 1, shift);
      break;
    case VK_RIGHT:
      if (!shift && s.hasSelection())
        moveCaret(edit, s, s.selEnd(), false);
      else
        moveCaret(edit, s, s.caret + 1, shift);
      break;
    case VK_HOME: moveCaret(edit, s, 0, shift); break;
    case VK_END: moveCaret(edit, s, n, shift); break;
    case VK_DELETE:
      if (shift) {
        cut(edit, s);
      } else if (s.hasSelection()) {
        deleteSelection(edit, s);
      } else if (s.caret < n) {
        textOf(edit).erase(size_t(s.caret), 1);
        userChanged(edit, s);
      }
      break;
    case VK_INSERT:
      if (ctrl)
        copySelection(edit, s);
      else if (shift)
        paste(edit, s);
      break;
    case 'C':
      if (ctrl) copySelection(edit, s);
      break;
    case 'X':
      if (ctrl) cut(edit, s);
      break;
    case 'V':
      if (ctrl) paste(edit, s);
      break;
    default: break;
  }
}

// The white field, the text with its selection, and the caret.
void paint(HWND edit, const EditState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(edit, &ps);
  if (!dc) return;
  Layout l = layoutFor(edit, dc);
  fillSolid(dc, l.client.left, l.client.top, l.client.right, l.client.bottom, kWhite);

  const std::string& text = textOf(edit);
  std::vector<int> widths = prefixWidths(dc, text);
  // Only whole characters that end inside the field are shown (a program may set more).
  size_t shown = 0;
  while (shown < text.size() && l.textLeft + widths[shown + 1] <= l.textRight) ++shown;

  COLORREF ink = IsWindowEnabled(edit) ? kBlack : kGrayText;
  bool showSelection = s.focused && s.hasSelection();
  size_t a = showSelection ? std::min(size_t(s.selStart()), shown) : shown;
  size_t b = showSelection ? std::min(size_t(s.selEnd()), shown) : shown;

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  if (a > 0) TextOut(dc, int16_t(l.textLeft), int16_t(l.textTop), text.data(), int16_t(a));
  if (b > a) {
    fillSolid(dc, l.textLeft + widths[a], l.textTop, l.textLeft + widths[b],
              l.textTop + l.lineHeight, kHighlight);
    SetTextColor(dc, kHighlightText);
    TextOut(dc, int16_t(l.textLeft + widths[a]), int16_t(l.textTop), text.data() + a,
            int16_t(b - a));
    SetTextColor(dc, ink);
  }
  if (shown > b)
    TextOut(dc, int16_t(l.textLeft + widths[b]), int16_t(l.textTop), text.data() + b,
            int16_t(shown - b));

  if (s.focused && s.caretOn) {
    int x = std::min(l.textLeft + widths[std::min(size_t(s.caret), text.size())], l.textRight);
    // At the selection's start the caret's column is the highlight's first: white there.
    bool onHighlight = b > a && size_t(s.caret) == a;
    fillSolid(dc, x, l.textTop, x + 1, l.textTop + l.lineHeight,
              onHighlight ? kHighlightText : kBlack);
  }
  EndPaint(edit, &ps);
}

// --- The window procedure, by message group ---------------------------------------

void create(HWND edit) {
  setWindowState(edit, std::make_unique<EditState>());
  std::string& text = textOf(edit);
  if (text.size() > kMaxText) text.resize(kMaxText);
}

void destroy(HWND edit) {
  KillTimer(edit, kCaretTimer);
  if (GetCapture() == edit) ReleaseCapture();
}

// The focus brings the caret, which blinks on the layer's timer; losing it ends a drag.
void focusChanged(HWND edit, EditState& s, bool gained) {
  s.focused = gained;
  if (gained) {
    redraw(edit, s);
    notifyParent(edit, EN_SETFOCUS);
    return;
  }
  s.caretOn = false;
  s.dragging = false;
  KillTimer(edit, kCaretTimer);
  InvalidateRect(edit, nullptr, FALSE);
  notifyParent(edit, EN_KILLFOCUS);
}

void caretTick(HWND edit, EditState& s) {
  s.caretOn = !s.caretOn && s.focused;
  InvalidateRect(edit, nullptr, FALSE);
}

// A press puts the caret (Shift: extends the selection) and starts a drag that selects.
void mouseDown(HWND edit, WPARAM keys, LPARAM at) {
  if (GetFocus() != edit) SetFocus(edit);
  EditState* s = stateOf(edit);
  if (!s || !s->focused) return;  // the focus was refused or we are gone
  moveCaret(edit, *s, hitTest(edit, mouseX(at)), (keys & MK_SHIFT) != 0);
  s->dragging = true;
  SetCapture(edit);
}

void mouseMoved(HWND edit, EditState& s, LPARAM at) {
  if (s.dragging) moveCaret(edit, s, hitTest(edit, mouseX(at)), true);
}

void dragEnded(HWND edit, EditState& s) {
  if (!s.dragging) return;
  s.dragging = false;
  if (GetCapture() == edit) ReleaseCapture();
}

// The program's text is kept whole (up to the limit) even where it does not fit; the
// caret goes to its start.
void setText(HWND edit, EditState& s, LPARAM lParam) {
  const char* text = static_cast<const char*>(LParamToPointer(lParam));
  textOf(edit) = text ? std::string(text, std::min(std::char_traits<char>::length(text), kMaxText))
                      : std::string();
  s.caret = s.anchor = 0;
  redraw(edit, s);
}

LRESULT CALLBACK EditWndProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    create(edit);
    return 0;
  }
  EditState* s = stateOf(edit);
  if (!s) return DefWindowProc(edit, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: destroy(edit); return 0;
    case WM_PAINT: paint(edit, *s); return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    case WM_ENABLE: InvalidateRect(edit, nullptr, FALSE); return 0;
    case WM_SETFOCUS: focusChanged(edit, *s, true); return 0;
    case WM_KILLFOCUS: focusChanged(edit, *s, false); return 0;
    case WM_TIMER:
      if (wParam == kCaretTimer) caretTick(edit, *s);
      return 0;
    case WM_LBUTTONDOWN: mouseDown(edit, wParam, lParam); return 0;
    case WM_MOUSEMOVE: mouseMoved(edit, *s, lParam); return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE: dragEnded(edit, *s); return 0;
    case WM_KEYDOWN: keyDown(edit, *s, wParam); return 0;
    case WM_CHAR: typeChar(edit, *s, static_cast<unsigned char>(wParam & 0xFF)); return 0;
    case WM_COPY: copySelection(edit, *s); return 0;
    case WM_CUT: cut(edit, *s); return 0;
    case WM_PASTE: paste(edit, *s); return 0;
    case WM_CLEAR: deleteSelection(edit, *s); return 0;
    case WM_SETTEXT: setText(edit, *s, lParam); return TRUE;
    default:
      // WM_GETTEXT and WM_GETTEXTLENGTH read the window's text.
      return DefWindowProc(edit, message, wParam, lParam);
  }
}

}  // namespace

void registerEditClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = EditWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "edit";
  registerSystemClass(wc);
}

}  // namespace tavrin::platform
