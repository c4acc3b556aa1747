// Start-up and the main window: finds and loads the background picture, creates the
// system-modal window with its four controls, and runs the message loop.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/tavrin_app.h"
#include "picture/dib_image.h"
#include "tavrin/windows.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
HPALETTE PicturePalette = nullptr;

namespace {

constexpr char kPictureName[] = "BKGND.BMP";
constexpr char kPathSeparator = '/';
constexpr int16_t kWindowWidth = 622;
constexpr int16_t kWindowHeight = 321;

// The executable's full path, however long the system allows it to be.
std::string ModulePath(HINSTANCE instance) {
  std::string path(256, '\0');
  for (;;) {
    int16_t length = GetModuleFileName(instance, path.data(), int16_t(path.size()));
    if (length <= 0) return {};
    // A path cut to fit fills the buffer to size − 1: try again with more room.
    if (size_t(length) < path.size() - 1 || path.size() >= 0x4000) {
      path.resize(size_t(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string PicturePath(HINSTANCE instance) {
  std::string path = ModulePath(instance);
  size_t slash = path.rfind(kPathSeparator);
  path.erase(slash == std::string::npos ? 0 : slash + 1);
  return path + kPictureName;
}

// Why the picture could not be loaded, for the one line the user is told: what the path
// is when it is no file, else why the file could not be read. Nothing here opens anything
// but a regular file, which never blocks.
std::string PictureFailure(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  switch (status.type()) {
    case fs::file_type::not_found: return error ? error.message() : "No such file or directory";
    case fs::file_type::directory: return "it is a directory, not a file";
    case fs::file_type::fifo: return "it is a named pipe (FIFO), not a file";
    case fs::file_type::socket: return "it is a socket, not a file";
    case fs::file_type::block:
    case fs::file_type::character: return "it is a device, not a file";
    case fs::file_type::regular: break;
    default: return error ? error.message() : "it is not a regular file";
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::strerror(errno);
  std::fclose(file);
  const auto size = fs::file_size(path, error);
  if (!error && size <= 14) return "the file is too short to hold a bitmap";
  return "the file could not be read into memory";
}

struct ControlLayout {
  const char* className;
  const char* text;
  DWORD style;
  int16_t x, y, width, height;  // x from half the client width, y from half its height
  int16_t id;
};

constexpr ControlLayout kEntryBox = {"edit", "", WS_BORDER, -200, 10, 80, 25, IDC_PERCENT};
constexpr ControlLayout kButtonsAndChart[] = {
    {"button", "Plot", BS_DEFPUSHBUTTON, -250, 78, 80, 25, IDOK},
    {"button", "Close", BS_PUSHBUTTON, -140, 78, 80, 25, IDCANCEL},
    {"static", "", SS_WHITERECT, 25, -110, 256, 220, IDC_CHART},
};

HWND CreateControl(HWND parent, const RECT& client, const ControlLayout& c) {
  return CreateWindow(c.className, c.text, WS_CHILD | WS_VISIBLE | c.style,
                      int16_t(client.right / 2 + c.x), int16_t(client.bottom / 2 + c.y), c.width,
                      c.height, parent, reinterpret_cast<HMENU>(uintptr_t(c.id)), AppInstance,
                      nullptr);
}

void CreateControls(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  SetFocus(CreateControl(window, client, kEntryBox));
  for (const ControlLayout& c : kButtonsAndChart) CreateControl(window, client, c);
  SetSysModalWindow(window);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: CreateControls(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default:
      if (!MAINDLGPROC(window, message, wParam, lParam))
        return DefWindowProc(window, message, wParam, lParam);
      return 0;
  }
}

int16_t PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int16_t cmdShow) {
  AppInstance = instance;
  if (previous) {
    BringWindowToTop(FindWindow(kMainClassName, nullptr));
    return 0;
  }

  std::string picturePath = PicturePath(instance);
  if (!BackgroundPicture.Load(picturePath.c_str())) {
    std::fprintf(stderr, "tavrin: cannot load the background picture %s: %s\n", picturePath.c_str(),
                 PictureFailure(picturePath).c_str());
    return 1;
  }
  PicturePalette = BackgroundPicture.BuildPalette();
  // The program runs on with a picture it cannot show; the line says why the window is blank.
  if (std::string why = BackgroundPicture.WhyUnusable(); !why.empty())
    std::fprintf(stderr, "tavrin: cannot show the background picture %s: %s\n", picturePath.c_str(),
                 why.c_str());

  WNDCLASS wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kMainClassName;
  RegisterClass(&wc);

  MainWindow = CreateWindow(kMainClassName, "Tavrin", WS_POPUP | WS_VISIBLE,
                            int16_t(GetSystemMetrics(SM_CXSCREEN) / 2 - 310),
                            int16_t(GetSystemMetrics(SM_CYSCREEN) / 2 - 156), kWindowWidth,
                            kWindowHeight, nullptr, nullptr, instance, nullptr);
  ShowWindow(MainWindow, cmdShow);
  UpdateWindow(MainWindow);

  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }

  DeleteObject(PicturePalette);
  BackgroundPicture.Free();
  return int16_t(msg.wParam);
}
