// Leak reports to ignore under LeakSanitizer: allocations the X and SDL libraries keep
// for the life of the process by design (caches, connection state), not Tavrin's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11.so\n"
         "leak:libxcb.so\n"
         "leak:libSDL2\n"
         "leak:libdbus-1.so\n";
}
