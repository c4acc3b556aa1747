// Tavrin's window-system API: the Windows 3.x USER, GDI and KERNEL services the
// program calls, under their Windows names, with 16-bit widths where callers rely on them.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------

#define CALLBACK
#define WINAPI
#define FAR
#define NEAR
#define PASCAL
#define huge

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int16_t SHORT;
typedef int32_t LONG;
typedef uint16_t UINT;  // 16 bits, as on the original platform
typedef int BOOL;
typedef uint16_t ATOM;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef uint32_t COLORREF;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef int HFILE;

#define TRUE 1
#define FALSE 0

#define DECLARE_TAVRIN_HANDLE(name) \
  struct name##__ {                 \
    int unused;                     \
  };                                \
  typedef struct name##__* name

typedef void* HANDLE;
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef void* HLOCAL;  // fixed local blocks: the handle is the block's address
DECLARE_TAVRIN_HANDLE(HWND);
DECLARE_TAVRIN_HANDLE(HDC);
DECLARE_TAVRIN_HANDLE(HINSTANCE);
DECLARE_TAVRIN_HANDLE(HMENU);
DECLARE_TAVRIN_HANDLE(HICON);
DECLARE_TAVRIN_HANDLE(HCURSOR);
DECLARE_TAVRIN_HANDLE(HPEN);
DECLARE_TAVRIN_HANDLE(HBRUSH);
DECLARE_TAVRIN_HANDLE(HFONT);
DECLARE_TAVRIN_HANDLE(HPALETTE);
DECLARE_TAVRIN_HANDLE(HBITMAP);
typedef HINSTANCE HMODULE;

#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w)&0xFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)MAKELONG(lo, hi))
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)((WORD)(i)))
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

struct POINT {
  int16_t x;
  int16_t y;
};
struct RECT {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

// ---------------------------------------------------------------------------
// USER: windows, classes, messages
// ---------------------------------------------------------------------------

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT, DWORD);

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};

struct CREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int16_t cy;
  int16_t cx;
  int16_t y;
  int16_t x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
};

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

// Window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L

// Control styles
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define ES_LEFT 0x00000000L
#define ES_AUTOHSCROLL 0x00000080L
#define SS_LEFT 0x00000000L
#define SS_WHITERECT 0x00000006L

// Control notifications (HIWORD of WM_COMMAND's lParam)
#define BN_CLICKED 0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// Messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_CANCELMODE 0x001F
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_USER 0x0400

// WM_SYSCOMMAND requests (wParam; the low four bits are the system's own)
#define SC_CLOSE 0xF060

// Keystroke lParam, high word: the extended-key flag, and the context code set while Alt
// is held (the low byte is the scan code)
#define KF_EXTENDED 0x0100
#define KF_ALTDOWN 0x2000

#define WA_INACTIVE 0
#define WA_ACTIVE 1

// Mouse key state (wParam of mouse messages)
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

// Virtual keys (letters and digits are their upper-case ASCII codes)
#define VK_CANCEL 0x03
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// The punctuation keys, named by what they type on the US keyboard
#define VK_OEM_1 0xBA       // ; :
#define VK_OEM_PLUS 0xBB    // = +
#define VK_OEM_COMMA 0xBC   // , <
#define VK_OEM_MINUS 0xBD   // - _
#define VK_OEM_PERIOD 0xBE  // . >
#define VK_OEM_2 0xBF       // / ?
#define VK_OEM_3 0xC0       // ` ~
#define VK_OEM_4 0xDB       // [ {
#define VK_OEM_5 0xDC       // \ |
#define VK_OEM_6 0xDD       // ] }
#define VK_OEM_7 0xDE       // ' "

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5

// GetSystemMetrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8

// PeekMessage
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// MessageBox
#define MB_OK 0x0000
#define IDOK 1
#define IDCANCEL 2

// Cursors
#define IDC_ARROW MAKEINTRESOURCE(32512)

// MessageBeep
#define MB_ICONASTERISK 0x0040

ATOM RegisterClass(const WNDCLASS* wndClass);
// The window's class name as registered, cut to size − 1 bytes; the bytes copied, 0 when
// the window or the buffer is unusable.
int16_t GetClassName(HWND window, LPSTR buffer, int16_t size);
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int16_t x, int16_t y,
                  int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance,
                  LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int16_t cmdShow);
BOOL IsWindowVisible(HWND window);
void UpdateWindow(HWND window);
BOOL MoveWindow(HWND window, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
void GetClientRect(HWND window, RECT* rect);
void GetWindowRect(HWND window, RECT* rect);  // screen coordinates
void ClientToScreen(HWND window, POINT* point);
void ScreenToClient(HWND window, POINT* point);
HWND GetParent(HWND window);
// Finds a top-level window by class (and title, unless null); also finds the main
// window of another running instance of the program.
HWND FindWindow(LPCSTR className, LPCSTR windowName);
HWND GetDlgItem(HWND parent, int16_t id);
int16_t GetDlgCtrlID(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);  // returns TRUE if it was disabled before
BOOL IsWindowEnabled(HWND window);
void BringWindowToTop(HWND window);
HWND SetSysModalWindow(HWND window);
HWND GetSysModalWindow();
HWND SetCapture(HWND window);
void ReleaseCapture();
HWND GetCapture();
int16_t GetWindowText(HWND window, LPSTR buffer, int16_t size);
int16_t GetWindowTextLength(HWND window);
void SetWindowText(HWND window, LPCSTR text);
// Not of Windows 3.x: what a control that draws its content itself shows, in words, for
// a screen reader (other controls are read by their text). Nothing on the screen changes.
void SetWindowDescription(HWND window, LPCSTR text);
LONG GetWindowLong(HWND window, int16_t index);
#define GWL_STYLE (-16)

// LPARAM is 32 bits, as on the original platform, so it cannot hold a pointer here: a
// message that carries one (WM_CREATE's CREATESTRUCT, WM_GETTEXT's buffer, WM_SETTEXT's
// text) carries a token for it, good while that message and what it sends are handled.
// Handles are 32 bits and WPARAM 16, so a message that names a handle (WM_ERASEBKGND's
// DC, the other window of WM_SETFOCUS, WM_KILLFOCUS and WM_ACTIVATE) has it in lParam.
LPARAM PointerToLParam(const void* pointer);
LPVOID LParamToPointer(LPARAM token);  // null for anything but a live token

BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LONG DispatchMessage(const MSG* msg);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int16_t exitCode);

UINT SetTimer(HWND window, UINT id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT id);
DWORD GetTickCount();

int16_t GetSystemMetrics(int16_t index);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
void MessageBeep(UINT type);
int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Painting
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int16_t ReleaseDC(HWND window, HDC dc);
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
void ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);

// Rectangles
void SetRect(RECT* rect, int16_t left, int16_t top, int16_t right, int16_t bottom);
void SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
void OffsetRect(RECT* rect, int16_t dx, int16_t dy);
void InflateRect(RECT* rect, int16_t dx, int16_t dy);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b);

// ---------------------------------------------------------------------------
// GDI
// ---------------------------------------------------------------------------

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_PALETTE 15

// Pen styles
#define PS_SOLID 0
#define PS_DOT 2
#define PS_NULL 5

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// Map modes
#define MM_TEXT 1

// Stretch modes
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3

// DIBs
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define SRCCOPY 0x00CC0020L

// DrawText
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// Font weights
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define LF_FACESIZE 32
#define ANSI_CHARSET 0

#pragma pack(push, 1)
struct LOGFONT {
  int16_t lfHeight;
  int16_t lfWidth;
  int16_t lfEscapement;
  int16_t lfOrientation;
  int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRIC {
  int16_t tmHeight;
  int16_t tmAscent;
  int16_t tmDescent;
  int16_t tmInternalLeading;
  int16_t tmExternalLeading;
  int16_t tmAveCharWidth;
  int16_t tmMaxCharWidth;
  int16_t tmWeight;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(LOGFONT) == 50);

HGDIOBJ GetStockObject(int16_t object);
HPEN CreatePen(int16_t style, int16_t width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* font);
HPALETTE CreatePalette(const LOGPALETTE* palette);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

int16_t SetMapMode(HDC dc, int16_t mode);
int16_t GetMapMode(HDC dc);
int16_t SetBkMode(HDC dc, int16_t mode);
int16_t GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int16_t SetStretchBltMode(HDC dc, int16_t mode);
int16_t GetStretchBltMode(HDC dc);

DWORD MoveTo(HDC dc, int16_t x, int16_t y);  // previous position: x low word, y high word
BOOL LineTo(HDC dc, int16_t x, int16_t y);
DWORD GetCurrentPosition(HDC dc);
BOOL Rectangle(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom);
int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int16_t FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color);
COLORREF GetPixel(HDC dc, int16_t x, int16_t y);

BOOL TextOut(HDC dc, int16_t x, int16_t y, LPCSTR text, int16_t length);
DWORD GetTextExtent(HDC dc, LPCSTR text, int16_t length);  // width low word, height high word
int16_t SetTextJustification(HDC dc, int16_t breakExtra, int16_t breakCount);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
int16_t DrawText(HDC dc, LPCSTR text, int16_t length, RECT* rect, UINT format);

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);

int16_t SetDIBitsToDevice(HDC dc, int16_t xDest, int16_t yDest, int16_t width, int16_t height,
                          int16_t xSrc, int16_t ySrc, UINT startScan, UINT numScans,
                          const void* bits, const BITMAPINFO* info, UINT colorUse);
int16_t StretchDIBits(HDC dc, int16_t xDest, int16_t yDest, int16_t destWidth, int16_t destHeight,
                      int16_t xSrc, int16_t ySrc, int16_t srcWidth, int16_t srcHeight,
                      const void* bits, const BITMAPINFO* info, UINT colorUse, DWORD rop);

int16_t MulDiv(int16_t number, int16_t numerator, int16_t denominator);

// ---------------------------------------------------------------------------
// KERNEL
// ---------------------------------------------------------------------------

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define OF_READ 0x0000
#define HFILE_ERROR (-1)

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);   // FALSE once the block is no longer locked
HGLOBAL GlobalFree(HGLOBAL block);  // null on success
DWORD GlobalSize(HGLOBAL block);
HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalFree(HLOCAL block);  // null on success

HFILE _lopen(LPCSTR path, int16_t mode);
UINT _lread(HFILE file, LPVOID buffer, UINT count);  // (UINT)HFILE_ERROR on failure
LONG _llseek(HFILE file, LONG offset, int16_t origin);
HFILE _lclose(HFILE file);

// Copies the running executable's full path; returns its length, or 0 on failure.
// With a buffer too small the path is cut to size − 1 characters.
int16_t GetModuleFileName(HINSTANCE instance, LPSTR buffer, int16_t size);

// The program's entry point, called by the backend's main.
int16_t PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int16_t cmdShow);
