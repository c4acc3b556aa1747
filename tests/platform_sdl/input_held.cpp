// Tells whether another client holds the pointer and the keyboard of $DISPLAY: exit 0
// when both are held (a grab of our own is refused), 1 when not, 2 without a display.
#include <X11/Xlib.h>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const Window root = DefaultRootWindow(display);
  const int pointer = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime);
  const int keyboard =
      XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XUngrabPointer(display, CurrentTime);
  XUngrabKeyboard(display, CurrentTime);
  XCloseDisplay(display);
  return pointer == AlreadyGrabbed && keyboard == AlreadyGrabbed ? 0 : 1;
}
