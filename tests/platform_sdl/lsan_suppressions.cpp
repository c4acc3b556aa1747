// Leak reports to ignore under LeakSanitizer. SDL connects to the session bus (for the
// screen saver and input methods) and libdbus keeps a buffer for the life of the
// process; fontconfig keeps a little of its configuration (see text/font.cpp). Nothing
// of Tavrin's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
