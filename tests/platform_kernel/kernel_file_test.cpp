// Files through _lopen, _lread, _llseek and _lclose, and GetModuleFileName.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/kernel.h"
#include "tavrin/backend.h"
#include "tavrin/windows.h"

namespace {

using namespace tavrin::platform;
namespace fs = std::filesystem;

// Runs the file calls against a real 20-byte file and checks what GetModuleFileName reports. The
// fixture writes the file into a directory of its own before each test; a test then opens it,
// reads or seeks through the returned handle and closes it. Open files and the module name are
// state that outlives a single call, so resetKernel() clears up the first and the last test
// restores the second itself.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() / ("tavrin-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = (dir / "data.bin").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // content is on disk before any test opens it.
    std::ofstream(path, std::ios::binary) << content;
  }
  void TearDown() override {
    // Closes files a test left open before their directory is removed.
    resetKernel();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string path;
  const std::string content = "0123456789abcdefghij";  // 20 bytes
};

TEST_F(Files, ReadsGiveFewerBytesAtTheEndThenNone) {
  HFILE f = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  char buffer[32] = {};
  EXPECT_EQ(_lread(f, buffer, 14), 14u);
  EXPECT_EQ(std::string(buffer, 14), content.substr(0, 14));
  // 20 - 14 = 6: a short count is how the end of the file shows, and the read after it returns 0
  // rather than an error.
  EXPECT_EQ(_lread(f, buffer, 10), 6u) << "only 6 bytes are left";
  EXPECT_EQ(std::string(buffer, 6), content.substr(14));
  EXPECT_EQ(_lread(f, buffer, 10), 0u);
  EXPECT_EQ(_lread(f, buffer, 0), 0u);
  EXPECT_EQ(_lclose(f), 0);
}

TEST_F(Files, SeeksReportTheNewPosition) {
  HFILE f = _lopen(path.c_str(), OF_READ);
  // The last argument is the origin: 0 is the start, 1 the current position and 2 the end.
  EXPECT_EQ(_llseek(f, 0, 2), 20) << "the end: the file size";
  EXPECT_EQ(_llseek(f, 5, 0), 5);
  // 5 + 3 = 8, and the byte at offset 8 of the content is the digit '8', so the read below proves
  // that the file really moved.
  EXPECT_EQ(_llseek(f, 3, 1), 8);
  char c = 0;
  EXPECT_EQ(_lread(f, &c, 1), 1u);
  EXPECT_EQ(c, '8');
  EXPECT_EQ(_llseek(f, -2, 2), 18);
  EXPECT_EQ(_llseek(f, -100, 1), HFILE_ERROR) << "before the start";
  // Moving by 0 from the current position is the way to ask where the file stands.
  EXPECT_EQ(_llseek(f, 0, 1), 18) << "a failed seek does not move";
  EXPECT_EQ(_llseek(f, 0, 3), HFILE_ERROR) << "no such origin";
  EXPECT_EQ(_llseek(f, 100, 0), 100) << "past the end is allowed";
  EXPECT_EQ(_lread(f, &c, 1), 0u) << "and reads nothing";
  _lclose(f);
}

TEST_F(Files, OpeningFailsForMissingFilesDirectoriesAndWriting) {
  EXPECT_EQ(_lopen((dir / "missing.bmp").c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lopen(dir.c_str(), OF_READ), HFILE_ERROR);
#ifndef __EMSCRIPTEN__  // the browser's file system has neither named pipes nor devices
  // A FIFO with no writer would block a plain open forever; it is turned away at once.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(_lopen((dir / "pipe").c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lopen("/dev/null", OF_READ), HFILE_ERROR) << "a device is no file either";
#endif
  EXPECT_EQ(_lopen(path.c_str(), 1 /* OF_WRITE */), HFILE_ERROR);
  EXPECT_EQ(_lopen(path.c_str(), 2 /* OF_READWRITE */), HFILE_ERROR);
  EXPECT_EQ(_lopen(nullptr, OF_READ), HFILE_ERROR);
  EXPECT_EQ(_lopen("", OF_READ), HFILE_ERROR);
}

TEST_F(Files, ABackslashIsPartOfTheFileName) {
  // Paths are the system's: "dir\\data.bin" names a file of that name, not dir/data.bin.
  EXPECT_EQ(_lopen((dir.string() + "\\data.bin").c_str(), OF_READ), HFILE_ERROR);
  // The doubled backslash in the source is one character, so this is a single file called
  // odd\name.bin and not a directory with a file in it.
  std::filesystem::path odd = dir / "odd\\name.bin";
  std::FILE* out = std::fopen(odd.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputc('7', out);
  std::fclose(out);
  HFILE f = _lopen(odd.c_str(), OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  char c = 0;
  EXPECT_EQ(_lread(f, &c, 1), 1u);
  EXPECT_EQ(c, '7');
  _lclose(f);
  std::filesystem::remove(odd);
}

TEST_F(Files, OnlyFilesOpenedHereAreAccepted) {
  HFILE closed = _lopen(path.c_str(), OF_READ);
  ASSERT_EQ(_lclose(closed), 0);
  char buffer[4];
  // The error value itself, two low numbers that are the process's standard streams, a handle
  // already closed, and a number never given out.
  for (HFILE bad : {HFILE(HFILE_ERROR), HFILE(0), HFILE(2), closed, HFILE(4711)}) {
    // _lread returns an unsigned count, so its error is HFILE_ERROR converted to UINT; a caller
    // comparing with a negative number would miss it.
    EXPECT_EQ(_lread(bad, buffer, 4), UINT(HFILE_ERROR)) << bad;
    EXPECT_EQ(_llseek(bad, 0, 0), HFILE_ERROR) << bad;
    EXPECT_EQ(_lclose(bad), HFILE_ERROR) << bad;
  }
  HFILE f = _lopen(path.c_str(), OF_READ);
  EXPECT_EQ(_lread(f, nullptr, 4), UINT(HFILE_ERROR)) << "no buffer";
  _lclose(f);
}

TEST_F(Files, ResetClosesWhatWasLeftOpen) {
  HFILE f = _lopen(path.c_str(), OF_READ);
  resetKernel();
  char c;
  EXPECT_EQ(_lread(f, &c, 1), UINT(HFILE_ERROR));
}

TEST(ModuleFileName, IsTheRealExecutableWithoutABackend) {
  char buffer[512];
  int16_t n = GetModuleFileName(programInstance(), buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(size_t(n), std::strlen(buffer));
  // /proc/self/exe is a link to the running program; canonical() resolves it, so both sides are
  // full paths without links.
  EXPECT_EQ(fs::path(buffer), fs::canonical("/proc/self/exe"));
  EXPECT_EQ(GetModuleFileName(nullptr, buffer, sizeof buffer), n) << "null: the program itself";
}

TEST(ModuleFileName, IsWhatTheBackendsMainNamedCutToTheBuffer) {
  setModuleFileName("/opt/tavrin/bin/tavrin");
  char buffer[64];
  // The filler makes every byte the call writes visible, and those it must leave alone too.
  std::memset(buffer, 'x', sizeof buffer);
  // The result is the length without the terminator, 22 characters here.
  EXPECT_EQ(GetModuleFileName(programInstance(), buffer, sizeof buffer), 22);
  EXPECT_STREQ(buffer, "/opt/tavrin/bin/tavrin");
  std::memset(buffer, 'x', sizeof buffer);
  // A size of 8 leaves room for 7 characters and the terminator.
  EXPECT_EQ(GetModuleFileName(programInstance(), buffer, 8), 7);
  EXPECT_STREQ(buffer, "/opt/ta");
  EXPECT_EQ(buffer[8], 'x') << "nothing written past the size";
  // Only the terminator fits, so the name is empty and its length 0.
  EXPECT_EQ(GetModuleFileName(programInstance(), buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetModuleFileName(programInstance(), buffer, 0), 0);
  EXPECT_EQ(GetModuleFileName(programInstance(), buffer, -5), 0);
  EXPECT_EQ(GetModuleFileName(programInstance(), nullptr, 10), 0);
  EXPECT_EQ(GetModuleFileName(reinterpret_cast<HINSTANCE>(uintptr_t(0x4242)), buffer, 64), 0)
      << "no module of ours";
  // The name is kept for the whole process, so it is put back to the default for tests that run
  // later.
  setModuleFileName({});
  EXPECT_EQ(fs::path(moduleFileName()), fs::canonical("/proc/self/exe")) << "empty: the default";
}

}  // namespace
