// The installed tree, as `cmake --install --strip` lays it out: the program and its picture
// in libexec/tavrin with a link in bin/, stripped; a menu entry, AppStream metadata and man
// pages that their validators accept; and the menu entry's command starting the program
// on a desktop whose PATH is empty.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "x_server.h"

namespace {

namespace fs = std::filesystem;
using tavrin::testing_sdl::Child;
using tavrin::testing_sdl::waitUntil;
using tavrin::testing_sdl::XServer;

// What a shell command printed (stdout and stderr together), and its exit status.
struct Outcome {
  // Stays -1 when the command could not be started, and is set to -1 when a signal ended it; no
  // real exit status is negative.
  int status = -1;
  std::string output;
};

Outcome shell(const std::string& command) {
  Outcome o;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return o;
  char buffer[4096];
  // Reads to the end of the output before closing the pipe; a command still writing to a closed
  // pipe would be ended by SIGPIPE. Appending by count keeps zero bytes too.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) o.output.append(buffer, n);
  // pclose() waits for the command and returns a wait status, not the exit code: on Linux, exit
  // code 3 arrives as 768 and has to be unpacked.
  const int status = pclose(p);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// Single quotes keep the shell from splitting a path at spaces or expanding a `$`; the path itself
// must hold no single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// One install into a fresh prefix for the whole suite.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp() writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tavrin-install-test-XXXXXX";
    // After a failure here install_ keeps its status of -1, and SetUp() then fails each test.
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    // The prefix is a folder below root_, which leaves room beside it for the runtime folder of
    // the last test; both go when root_ is removed.
    prefix_ = root_ / "prefix";
    install_ = shell(quoted(CMAKE_PROGRAM) + " --install " + quoted(TAVRIN_BUILD_DIR) +
                     " --strip --prefix " + quoted(prefix_));
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // root_ is empty if no folder was made. The overload with an error code reports failures
    // without throwing.
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  // A fatal failure in SetUp() keeps the test's body from running, so the tests can rely on a
  // finished install.
  void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.output; }

  // Static because GoogleTest makes a new fixture object for each test, while the install happens
  // once.
  static fs::path root_, prefix_;
  static Outcome install_;
};

fs::path Installed::root_, Installed::prefix_;
Outcome Installed::install_;

TEST_F(Installed, ProgramAndPictureLiveInLibexecWithALinkInBin) {
  const fs::path link = prefix_ / "bin/tavrin", home = prefix_ / "libexec/tavrin";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::read_symlink(link).is_absolute()) << "a relative link survives moving the tree";
  // Both sides are resolved, so a symbolic link somewhere in the prefix's own path does not
  // matter.
  EXPECT_EQ(fs::canonical(link), fs::canonical(home / "tavrin"));
  EXPECT_TRUE(fs::is_regular_file(home / "BKGND.BMP"));
  EXPECT_FALSE(fs::exists(prefix_ / "bin/BKGND.BMP")) << "the picture is no command";
  EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin/tavrin-sim"));
  for (const char* file :
       {"share/applications/tavrin.desktop", "share/metainfo/org.tavrin.Tavrin.metainfo.xml",
        "share/icons/hicolor/scalable/apps/tavrin.svg", "share/man/man1/tavrin.1",
        "share/man/man1/tavrin-sim.1"})
    EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file;
}

TEST_F(Installed, ExecutablesAreStripped) {
  for (const char* file : {"libexec/tavrin/tavrin", "bin/tavrin-sim"}) {
    const Outcome sections = shell("readelf -S --wide " + quoted(prefix_ / file));
    // Without this check a failed readelf would pass the test, as its error message names no
    // sections either.
    ASSERT_EQ(sections.status, 0) << sections.output;
    EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << file;
    EXPECT_EQ(sections.output.find(".debug_info"), std::string::npos) << file;
  }
}

TEST_F(Installed, ValidatorsFindNothingToSay) {
  // --no-net keeps appstreamcli from looking up the metadata's web addresses, so the result does
  // not depend on a network.
  const std::string checks[] = {
      "desktop-file-validate " + quoted(prefix_ / "share/applications/tavrin.desktop"),
      "appstreamcli validate --no-net " +
          quoted(prefix_ / "share/metainfo/org.tavrin.Tavrin.metainfo.xml"),
  };
  for (const std::string& check : checks) {
    const Outcome o = shell(check);
    EXPECT_EQ(o.status, 0) << check << "\n" << o.output;
    // desktop-file-validate prints nothing for a good file. appstreamcli also reports success, so
    // its output is searched for warning and error tags instead.
    if (check.starts_with("desktop-file-validate")) {
      EXPECT_EQ(o.output, "") << check;
    } else {
      EXPECT_EQ(o.output.find("W:"), std::string::npos) << o.output;
      EXPECT_EQ(o.output.find("E:"), std::string::npos) << o.output;
    }
  }
  // groff's warnings (bad requests, lines that do not fit) go to stderr.
  for (const char* page : {"tavrin.1", "tavrin-sim.1"}) {
    const Outcome o = shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                            quoted(prefix_ / "share/man/man1" / page) + " 2>&1 >/dev/null");
    EXPECT_EQ(o.status, 0) << page;
    EXPECT_EQ(o.output, "") << page;
  }
}

TEST_F(Installed, TheMenuEntryOneCategoryAndTheFullPath) {
  std::ifstream entry(prefix_ / "share/applications/tavrin.desktop");
  std::string line, exec, categories;
  while (std::getline(entry, line)) {
    // 5 and 11 are the lengths of the keys with their equals signs. A key must open the line, so
    // `TryExec=` would not be taken for `Exec=`.
    if (line.starts_with("Exec=")) exec = line.substr(5);
    if (line.starts_with("Categories=")) categories = line.substr(11);
  }
  EXPECT_EQ(exec, (prefix_ / "bin/tavrin").string());
  EXPECT_EQ(categories, "Education;Biology;");
}

#ifdef TAVRIN_PYTHON_INSTALL_DIR
// The Python module in the prefix's Python path: the package, its stubs and the extension,
// stripped, imported from there by Debian's python3 and giving the installed tool's means.
TEST_F(Installed, PythonModuleImportsFromThePrefixsPythonPath) {
  const fs::path site = prefix_ / TAVRIN_PYTHON_INSTALL_DIR, package = site / "tavrin";
  for (const char* file : {"__init__.py", "__init__.pyi", "py.typed", "dask.py"})
    EXPECT_TRUE(fs::is_regular_file(package / file)) << file;
  fs::path extension;
  // The rest of the extension's file name depends on the Python it was built for, so it is found
  // by its beginning.
  for (const auto& entry : fs::directory_iterator(package))
    if (entry.path().filename().string().starts_with("_tavrin.")) extension = entry.path();
  ASSERT_FALSE(extension.empty()) << "no extension in " << package;
  const Outcome sections = shell("readelf -S --wide " + quoted(extension));
  EXPECT_EQ(sections.output.find(".debug_info"), std::string::npos);

  // `python3 -c` looks for modules in the current folder first, so the command moves to / to keep
  // a `tavrin` folder near the test from being imported. The printed __file__ shows which package
  // was loaded.
  const Outcome python = shell("cd / && " TAVRIN_PYTHON_ENVIRONMENT "PYTHONPATH=" + quoted(site) +
                               " /usr/bin/python3 -c 'import tavrin; print(tavrin.__file__); "
                               "print(\"%.9g\" % tavrin.run(40, 11, genes=30)[-1])'");
  ASSERT_EQ(python.status, 0) << python.output;
  // The same percentage, seed and gene count as in the Python call; tail keeps the last line, to
  // match the [-1] there.
  const Outcome tool =
      shell(quoted(prefix_ / "bin/tavrin-sim") + " --percent 40 --seed 11 --genes 30 | tail -n 1");
  ASSERT_EQ(tool.status, 0) << tool.output;
  // Compares what follows the first comma: a line "7,0.25" would leave "0.25". The tool's line end
  // matches the one print() adds.
  EXPECT_EQ(python.output, (package / "__init__.py").string() + "\n" +
                               tool.output.substr(tool.output.find(',') + 1));
}
#endif

// Where the program's window and its Close button are on a 1024 × 768 screen.
constexpr int kLeft = 1024 / 2 - 310, kTop = 768 / 2 - 156;
// With the window at (202, 228) the click goes to (413, 478).
constexpr int kCloseX = kLeft + 171 + 40, kCloseY = kTop + 238 + 12;

TEST_F(Installed, TheMenuEntryStartsTheProgramWithAnEmptyPath) {
  tavrin::testing_sdl::installWatchdog(120);
  std::string why;
  auto x = XServer::start({}, why);
  ASSERT_TRUE(x) << "no X server for the test: " << why;
  std::ifstream entry(prefix_ / "share/applications/tavrin.desktop");
  std::string line, exec;
  while (std::getline(entry, line))
    if (line.starts_with("Exec=")) exec = line.substr(5);
  ASSERT_FALSE(exec.empty());
  const fs::path runtime = root_ / "runtime";
  fs::create_directories(runtime);
  // Replaces the permissions with 0700, which the XDG base directory specification demands of a
  // runtime folder.
  fs::permissions(runtime, fs::perms::owner_all);
  // The whole Exec value is passed as the program's path, without splitting off arguments. Being
  // declared after `x`, the child is destroyed before the X server.
  Child program(
      {exec},
      {"PATH=", "XDG_RUNTIME_DIR=" + runtime.string(),
       tavrin::testing_sdl::lsanOptions("print_suppressions=0:suppressions=" LSAN_SUPPRESSIONS)});
  ASSERT_TRUE(program.started());
  // Shown, and drawn: the chart area is white once the first frame is on the screen.
  const std::string place = "622x321+" + std::to_string(kLeft) + "+" + std::to_string(kTop);
  // The title and the geometry are searched separately in the tree, so both must appear, though
  // not necessarily on one line.
  const auto windowThere = [&] {
    const std::string tree = tavrin::testing_sdl::output({"xwininfo", "-root", "-tree"});
    return tree.find("\"Tavrin\"") != std::string::npos && tree.find(place) != std::string::npos;
  };
  const auto chartDrawn = [&] {
    return x->capture().at(kLeft + 336 + 128, kTop + 50 + 110) == 0xFFFFFFu;
  };
  // A window is listed before its first frame is drawn, so both are awaited. The screen is
  // captured only once the window is there.
  ASSERT_TRUE(waitUntil(
      program, [&] { return windowThere() && chartDrawn(); }, 60000))
      << "no window " << place << " drawn";
  ASSERT_EQ(tavrin::testing_sdl::run({"xdotool", "mousemove", std::to_string(kCloseX),
                                      std::to_string(kCloseY), "click", "1"}),
            0);
  std::string out, err;
  // Status 0 shows that the program ended by itself after the click on Close.
  EXPECT_EQ(program.wait(20000, &out, &err), 0) << err;
  // This is why print_suppressions=0 is set above: LeakSanitizer would otherwise list the
  // suppressions it used on stderr.
  EXPECT_EQ(err, "");
}

}  // namespace
