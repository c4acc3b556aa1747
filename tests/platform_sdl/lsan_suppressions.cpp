// Leak reports to ignore under LeakSanitizer, from this folder's lsan.supp: SDL connects to
// the session bus (for the screen saver and input methods) and libdbus keeps a buffer for
// the life of the process; nothing of Tavrin's. Given as a default option rather than as
// default suppressions, which the platform core has its own of.
extern "C" const char* __lsan_default_options() { return "suppressions=" LSAN_SUPPRESSIONS; }
