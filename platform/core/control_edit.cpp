// The "edit" control: one line of Windows-1252 text with caret, selection, clipboard and
// the mouse, in the System font; without ES_AUTOHSCROLL it holds only what fits its width.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend.h"
#include "controls.h"

namespace tavrin::platform {

namespace {

constexpr UINT kCaretTimer = 0x7E1;
constexpr UINT kCaretBlinkMs = 500;
constexpr int kMargin = 2;         // between the border and the text, each side
constexpr size_t kMaxText = 30000;  // what GetWindowTextLength can report and then some

struct EditState {
  std::string text;
  int caret = 0;   // insertion point, 0..size
  int anchor = 0;  // the selection's fixed end; the selection is [min, max) of the two
  bool focused = false;
  bool caretOn = false;
  bool dragging = false;

  int selStart() const { return std::min(caret, anchor); }
  int selEnd() const { return std::max(caret, anchor); }
  bool hasSelection() const { return caret != anchor; }
};

std::unordered_map<HWND, std::unique_ptr<EditState>>& edits() {
  static std::unordered_map<HWND, std::unique_ptr<EditState>> map;
  return map;
}

EditState* stateOf(HWND window) {
  auto it = edits().find(window);
  return it == edits().end() ? nullptr : it->second.get();
}

// Where the text goes inside the client area, and how it measures, for one DC.
struct Layout {
  int border = 0;    // pixels of border drawn inside the client area
  int textLeft = 0;  // x of the first character
  int textRight = 0; // nothing may be drawn right of this
  int textTop = 0;
  int lineHeight = 16;
  RECT client{};
};

Layout layoutFor(HWND window, HDC dc) {
  Layout l;
  GetClientRect(window, &l.client);
  l.border = (GetWindowLong(window, GWL_STYLE) & WS_BORDER) ? 1 : 0;
  TEXTMETRIC tm{};
  if (GetTextMetrics(dc, &tm) && tm.tmHeight > 0) l.lineHeight = tm.tmHeight;
  l.textLeft = l.border + kMargin;
  l.textRight = l.client.right - l.border - kMargin;
  l.textTop = (l.client.bottom - l.lineHeight) / 2;
  return l;
}

int extent(HDC dc, const std::string& text, size_t begin, size_t count) {
  if (count == 0) return 0;
  return LOWORD(GetTextExtent(dc, text.data() + begin, int16_t(count)));
}

// x of each insertion point 0..size, relative to the text's left edge.
std::vector<int> prefixWidths(HDC dc, const std::string& text) {
  std::vector<int> widths(text.size() + 1, 0);
  for (size_t i = 1; i <= text.size(); ++i) widths[i] = extent(dc, text, 0, i);
  return widths;
}

// The insertion point nearest to a client x.
int hitTest(HWND window, const std::string& text, int x) {
  HDC dc = GetDC(window);
  Layout l = layoutFor(window, dc);
  std::vector<int> widths = prefixWidths(dc, text);
  ReleaseDC(window, dc);
  int rel = x - l.textLeft;
  int best = 0;
  for (int i = 1; i < int(widths.size()); ++i)
    if (std::abs(widths[size_t(i)] - rel) < std::abs(widths[size_t(best)] - rel)) best = i;
  return best;
}

int availableWidth(HWND window, HDC dc) {
  Layout l = layoutFor(window, dc);
  return std::max(0, l.textRight - l.textLeft);
}

bool fits(HWND window, const std::string& text) {
  HDC dc = GetDC(window);
  bool ok = extent(dc, text, 0, text.size()) <= availableWidth(window, dc);
  ReleaseDC(window, dc);
  return ok;
}

void beep() {
  if (Backend* b = currentBackend()) b->beep();
}

// The caret shows at once after it moves or the text changes, and blinks from there.
void restartBlink(HWND window, EditState& s) {
  if (!s.focused) return;
  s.caretOn = true;
  SetTimer(window, kCaretTimer, kCaretBlinkMs, nullptr);
}

void changed(HWND window, EditState& s) {
  restartBlink(window, s);
  InvalidateRect(window, nullptr, FALSE);
}

// Puts `insert` in place of the selection. Without room for all of it, as much of its
// beginning as fits goes in and the control beeps; returns whether the text changed.
bool replaceSelection(HWND window, EditState& s, std::string insert) {
  std::string before = s.text.substr(0, size_t(s.selStart()));
  std::string after = s.text.substr(size_t(s.selEnd()));
  size_t room = kMaxText > before.size() + after.size() ? kMaxText - before.size() - after.size() : 0;
  bool cut = false;
  if (insert.size() > room) {
    insert.resize(room);
    cut = true;
  }
  if (!fits(window, before + insert + after)) {
    // Text widths grow with the prefix, so the longest prefix that fits is found by halving.
    size_t lo = 0, hi = insert.size();
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      if (fits(window, before + insert.substr(0, mid) + after)) lo = mid;
      else hi = mid - 1;
    }
    insert.resize(lo);
    cut = true;
  }
  if (cut) {
    beep();
    notifyParent(window, EN_MAXTEXT);
    // The notification may have destroyed the control.
    if (stateOf(window) != &s) return false;
  }
  // Nothing that fits: the text stays as it was, selection included.
  if (insert.empty() && (cut || !s.hasSelection())) return false;
  s.text = before + insert + after;
  s.caret = s.anchor = int(before.size() + insert.size());
  return true;
}

void userChanged(HWND window, EditState& s) {
  changed(window, s);
  notifyParent(window, EN_CHANGE);
}

void copySelection(const EditState& s) {
  if (!s.hasSelection()) return;
  if (Backend* b = currentBackend())
    b->setClipboardText(std::string_view(s.text).substr(size_t(s.selStart()), size_t(s.selEnd() - s.selStart())));
}

void deleteSelection(HWND window, EditState& s) {
  if (!s.hasSelection()) return;
  s.text.erase(size_t(s.selStart()), size_t(s.selEnd() - s.selStart()));
  s.caret = s.anchor = s.selStart();
  userChanged(window, s);
}

void cut(HWND window, EditState& s) {
  copySelection(s);
  deleteSelection(window, s);
}

void paste(HWND window, EditState& s) {
  Backend* b = currentBackend();
  if (!b) return;
  std::string clip = b->clipboardText();
  // One line only: what follows the first line break is not this control's.
  size_t end = clip.find_first_of(std::string("\r\n\0", 3));
  if (end != std::string::npos) clip.resize(end);
  if (clip.empty()) return;
  if (replaceSelection(window, s, clip)) userChanged(window, s);
}

void typeChar(HWND window, EditState& s, unsigned char c) {
  if (c == VK_BACK) {
    if (s.hasSelection()) {
      deleteSelection(window, s);
    } else if (s.caret > 0) {
      s.text.erase(size_t(s.caret - 1), 1);
      s.caret = s.anchor = s.caret - 1;
      userChanged(window, s);
    }
    return;
  }
  if (c < 0x20) return;  // other control characters are not text
  std::string one(1, char(c));
  std::string candidate = s.text.substr(0, size_t(s.selStart())) + one + s.text.substr(size_t(s.selEnd()));
  if (candidate.size() > kMaxText || !fits(window, candidate)) {
    beep();
    notifyParent(window, EN_MAXTEXT);
    return;
  }
  if (replaceSelection(window, s, one)) userChanged(window, s);
}

// Moves the caret; with Shift the selection grows from its anchor, without it collapses.
void moveCaret(HWND window, EditState& s, int to, bool extend) {
  to = std::clamp(to, 0, int(s.text.size()));
  s.caret = to;
  if (!extend) s.anchor = to;
  changed(window, s);
}

void keyDown(HWND window, EditState& s, WPARAM vk) {
  bool shift = keyHeld(VK_SHIFT);
  bool ctrl = keyHeld(VK_CONTROL);
  int n = int(s.text.size());
  switch (vk) {
    case VK_LEFT:
      if (!shift && s.hasSelection()) moveCaret(window, s, s.selStart(), false);
      else moveCaret(window, s, s.caret - 1, shift);
      break;
    case VK_RIGHT:
      if (!shift && s.hasSelection()) moveCaret(window, s, s.selEnd(), false);
      else moveCaret(window, s, s.caret + 1, shift);
      break;
    case VK_HOME:
      moveCaret(window, s, 0, shift);
      break;
    case VK_END:
      moveCaret(window, s, n, shift);
      break;
    case VK_DELETE:
      if (shift) {
        cut(window, s);
      } else if (s.hasSelection()) {
        deleteSelection(window, s);
      } else if (s.caret < n) {
        s.text.erase(size_t(s.caret), 1);
        userChanged(window, s);
      }
      break;
    case VK_INSERT:
      if (ctrl) copySelection(s);
      else if (shift) paste(window, s);
      break;
    case 'C':
      if (ctrl) copySelection(s);
      break;
    case 'X':
      if (ctrl) cut(window, s);
      break;
    case 'V':
      if (ctrl) paste(window, s);
      break;
    default:
      break;
  }
}

// Black border, white field, the text with its selection, and the caret.
void paint(HWND window, EditState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  Layout l = layoutFor(window, dc);
  fillSolid(dc, l.client.left, l.client.top, l.client.right, l.client.bottom, kWhite);
  if (l.border) {
    HBRUSH black = CreateSolidBrush(kBlack);
    FrameRect(dc, &l.client, black);
    DeleteObject(black);
  }

  std::vector<int> widths = prefixWidths(dc, s.text);
  // Only whole characters that end inside the field are shown.
  size_t shown = 0;
  while (shown < s.text.size() && l.textLeft + widths[shown + 1] <= l.textRight) ++shown;

  bool enabled = IsWindowEnabled(window);
  bool showSelection = s.focused && s.hasSelection();
  size_t a = showSelection ? std::min(size_t(s.selStart()), shown) : shown;
  size_t b = showSelection ? std::min(size_t(s.selEnd()), shown) : shown;

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? kBlack : kGrayText);
  if (a > 0) TextOut(dc, int16_t(l.textLeft), int16_t(l.textTop), s.text.data(), int16_t(a));
  if (b > a) {
    fillSolid(dc, l.textLeft + widths[a], l.textTop, l.textLeft + widths[b], l.textTop + l.lineHeight,
              kHighlight);
    SetTextColor(dc, kHighlightText);
    TextOut(dc, int16_t(l.textLeft + widths[a]), int16_t(l.textTop), s.text.data() + a, int16_t(b - a));
    SetTextColor(dc, enabled ? kBlack : kGrayText);
  }
  if (shown > b)
    TextOut(dc, int16_t(l.textLeft + widths[b]), int16_t(l.textTop), s.text.data() + b, int16_t(shown - b));

  if (s.focused && s.caretOn) {
    int x = l.textLeft + widths[size_t(std::min(s.caret, int(s.text.size())))];
    x = std::min(x, l.textRight);
    fillSolid(dc, x, l.textTop, x + 1, l.textTop + l.lineHeight, kBlack);
  }
  EndPaint(window, &ps);
}

void setText(HWND window, EditState& s, const char* text) {
  s.text = text ? std::string(text, std::min(std::char_traits<char>::length(text), kMaxText)) : std::string();
  s.caret = s.anchor = 0;
  changed(window, s);
}

LRESULT CALLBACK EditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EditState* s = stateOf(window);
  if (!s && message != WM_CREATE) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: {
      auto state = std::make_unique<EditState>();
      edits()[window] = std::move(state);
      if (const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lparamPointer(lParam)))
        setText(window, *stateOf(window), cs->lpszName);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(window, kCaretTimer);
      if (GetCapture() == window) ReleaseCapture();
      edits().erase(window);
      return 0;
    case WM_PAINT:
      paint(window, *s);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SETFOCUS:
      s->focused = true;
      restartBlink(window, *s);
      InvalidateRect(window, nullptr, FALSE);
      notifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      s->caretOn = false;
      s->dragging = false;
      KillTimer(window, kCaretTimer);
      InvalidateRect(window, nullptr, FALSE);
      notifyParent(window, EN_KILLFOCUS);
      return 0;
    case WM_TIMER:
      if (wParam == kCaretTimer) {
        s->caretOn = !s->caretOn && s->focused;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != window) SetFocus(window);
      s = stateOf(window);
      if (!s) return 0;
      int at = hitTest(window, s->text, mouseX(lParam));
      moveCaret(window, *s, at, (wParam & MK_SHIFT) != 0);
      s->dragging = true;
      SetCapture(window);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) moveCaret(window, *s, hitTest(window, s->text, mouseX(lParam)), true);
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        s->dragging = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_CANCELMODE:
      s->dragging = false;
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_KEYDOWN:
      keyDown(window, *s, wParam);
      return 0;
    case WM_CHAR:
      typeChar(window, *s, static_cast<unsigned char>(wParam & 0xFF));
      return 0;
    case WM_COPY:
      copySelection(*s);
      return 0;
    case WM_CUT:
      cut(window, *s);
      return 0;
    case WM_PASTE:
      paste(window, *s);
      return 0;
    case WM_CLEAR:
      deleteSelection(window, *s);
      return 0;
    case WM_SETTEXT:
      setText(window, *s, reinterpret_cast<const char*>(lparamPointer(lParam)));
      return TRUE;
    case WM_GETTEXTLENGTH:
      return LRESULT(s->text.size());
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lparamPointer(lParam));
      if (!buffer || wParam == 0) return 0;
      size_t n = std::min(s->text.size(), size_t(wParam) - 1);
      std::copy_n(s->text.data(), n, buffer);
      buffer[n] = '\0';
      return LRESULT(n);
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void registerEditClass() {
  edits().clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = EditWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "edit";
  RegisterClass(&wc);
}

}  // namespace tavrin::platform
