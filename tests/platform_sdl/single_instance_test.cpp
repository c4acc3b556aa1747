// The single-instance handshake: first listens, second finds it and asks it to raise,
// stale sockets are replaced, unsafe directories refused, strangers ignored. Runs
// second starts in forked processes, as they are in life. No display needed.
#include "single_instance.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin::sdl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Role = SingleInstance::Role;

// The address of a Unix socket at a path.
sockaddr_un socketAddress(const std::string& path) {
  // The zeroed struct and the copy of at most size - 1 bytes keep the path terminated. The path
  // must fit, as a longer one would be cut.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// Gives each test a fresh root with the two places an instance may use: a private runtime
// directory, tried first, and a shared temp directory, the fallback. Tests spoil one or both
// through permissions, owners or options, then check the role and directory that result.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tavrin-si-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    runtime_ = root_ + "/runtime";
    temp_ = root_ + "/temp";
    fs::create_directory(runtime_);
    fs::create_directory(temp_);
    // The modes are set explicitly because the umask may cut those that create_directory gives.
    // The 0700 matters: with 0755 the runtime directory is passed over.
    chmod(runtime_.c_str(), 0700);
    chmod(temp_.c_str(), 0777);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Names both places outright, so the tests do not meet an instance that the user running them
  // has open.
  SingleInstanceOptions options() const {
    SingleInstanceOptions o;
    o.runtimeDir = runtime_;
    o.tempDir = temp_;
    o.display = "";  // "tavrin.sock", whatever display the tests run under
    return o;
  }

  // Runs `body` in a child process and returns its exit status.
  static int inChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    // _exit skips destructors and exit handlers, so the child's copy of a first instance made by
    // the parent does not remove the parent's socket. Only the low eight bits of the result get
    // through.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 100 plus its number, for example 109 for SIGKILL, so a crash
    // cannot be mistaken for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }

  // Takes the first instance's requests as its sockets become readable, as the event loop
  // does, until `count` arrived or the time is up.
  static int collectRequests(SingleInstance& first, int count, int timeoutMs) {
    // Fixed once, so that wake-ups without a request do not stretch the total time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Takes what is already waiting before any poll. The result can exceed `count` if one call
    // takes several requests, and a caller that expects none waits out the whole timeout.
    int seen = first.takeRaiseRequests();
    while (seen < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      std::vector<pollfd> fds;
      // Asked for anew each round, since taking requests may change which sockets are open.
      for (const int fd : first.descriptors()) fds.push_back({fd, POLLIN, 0});
      // A timeout returns 0 and an interrupted poll is tried again; both go back to the check of
      // the time left. Any other error ends the wait with the count so far.
      if (poll(fds.data(), fds.size(), int(left)) < 0 && errno != EINTR) break;
      seen += first.takeRaiseRequests();
    }
    return seen;
  }

  std::string root_, runtime_, temp_;
};

TEST_F(SingleInstanceTest, FirstListensInTheRuntimeDirectory) {
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First) << first.reason();
  EXPECT_FALSE(first.anotherInstanceRunning());
  EXPECT_EQ(first.directory(), runtime_);
  EXPECT_EQ(first.socketPath(), runtime_ + "/tavrin.sock");
  struct stat st {};
  // lstat does not follow links, so the file at this path must itself be the socket.
  ASSERT_EQ(lstat(first.socketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // 077 picks out the bits for group and others: a mode of 0700 leaves 0, while 0755 would leave
  // 055.
  EXPECT_EQ(st.st_mode & 077, 0u) << "socket file open to others";
  EXPECT_EQ(first.takeRaiseRequests(), 0);
}

TEST_F(SingleInstanceTest, SecondStartInAnotherProcessDetectsAndRaises) {
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First) << first.reason();
  // The second start waits for the first's acknowledgement while the first polls: run
  // it in a process of its own.
  const pid_t pid = fork();
  if (pid == 0) {
    SingleInstance second(options());
    if (second.role() != Role::Second) _exit(2);
    _exit(second.requestRaise(5000) ? 0 : 3);
  }
  // The parent has to serve the request before it waits for the child, because the child stays in
  // requestRaise until it is answered or its 5 seconds are over.
  EXPECT_EQ(collectRequests(first, 1, 5000), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not detected as second, 3: raise not acknowledged";
  // Nothing more is pending: the second's detection probe is no request.
  EXPECT_EQ(first.takeRaiseRequests(), 0);
}

TEST_F(SingleInstanceTest, DetectionAloneIsNoRaiseRequest) {
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First);
  // The parent sits in waitpid meanwhile and takes no requests, so detection has to work without
  // any answer from the first's event loop.
  EXPECT_EQ(inChild([&] { return SingleInstance(options()).anotherInstanceRunning() ? 0 : 1; }), 0);
  // Waits the full 300 ms, so a request that came late would be counted too.
  EXPECT_EQ(collectRequests(first, 1, 300), 0);
}

TEST_F(SingleInstanceTest, PollingNeverBlocksOnASilentPeer) {
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First);
  // A same-user client that connects and says nothing.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = socketAddress(first.socketPath());
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  const auto start = Clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(first.takeRaiseRequests(), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(150));  // no wait on a silent peer
  // And garbage from it is no request either.
  ASSERT_EQ(write(fd, "lower\n", 6), 6);
  EXPECT_EQ(collectRequests(first, 1, 200), 0);
  close(fd);
}

TEST_F(SingleInstanceTest, ExactRequestSentInPiecesIsAccepted) {
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = socketAddress(first.socketPath());
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(write(fd, "rai", 3), 3);
  // Half a request counts as nothing yet, but its bytes must be kept: the next write brings only
  // the rest.
  EXPECT_EQ(first.takeRaiseRequests(), 0);
  ASSERT_EQ(write(fd, "se\n", 3), 3);
  EXPECT_EQ(collectRequests(first, 1, 1000), 1);
  // Zeroed and larger than the three bytes expected, so the text is terminated for the string
  // comparison.
  char ack[8] = {};
  EXPECT_EQ(read(fd, ack, sizeof ack), 3);
  EXPECT_STREQ(ack, "ok\n");
  close(fd);
}

TEST_F(SingleInstanceTest, StaleSocketFromACrashIsReplaced) {
  // A first instance that dies without cleaning up (SIGKILL leaves its socket behind).
  const pid_t pid = fork();
  if (pid == 0) {
    SingleInstance crashed(options());
    // An ordinary exit with 2 is not a death by signal, so the WIFSIGNALED check tells a child
    // that never became first from one that crashed as intended.
    if (crashed.role() != Role::First) _exit(2);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child could not become first";
  const std::string path = runtime_ + "/tavrin.sock";
  ASSERT_TRUE(fs::exists(path)) << "the crash should have left its socket";

  SingleInstance next(options());
  EXPECT_EQ(next.role(), Role::First) << next.reason();
  // The role alone would not show that the new socket accepts connections, so a real second start
  // has to find it.
  EXPECT_EQ(inChild([&] {
              SingleInstance s(options());
              return s.role() == Role::Second ? 0 : 1;
            }),
            0)
      << "the replacement does not listen";
}

TEST_F(SingleInstanceTest, LeavingRemovesTheSocketAndTheNextStartIsFirst) {
  {
    // The scope ends the first instance by its destructor, the orderly way out, unlike the crash
    // tested above.
    SingleInstance first(options());
    ASSERT_EQ(first.role(), Role::First);
  }
  EXPECT_FALSE(fs::exists(runtime_ + "/tavrin.sock"));
  SingleInstance again(options());
  EXPECT_EQ(again.role(), Role::First);
}

TEST_F(SingleInstanceTest, DoesNotRemoveASocketThatReplacedIt) {
  auto first = std::make_unique<SingleInstance>(options());
  ASSERT_EQ(first->role(), Role::First);
  // Someone (a later start that found this one hung) put a new socket in its place.
  unlink(first->socketPath().c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = socketAddress(first->socketPath());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // Copied because the path is needed after the instance is gone.
  const std::string path = first->socketPath();
  // The destructor has to notice that the file at its path is no longer the one it made, and leave
  // it alone.
  first.reset();
  EXPECT_TRUE(fs::exists(path));
  close(fd);
}

TEST_F(SingleInstanceTest, TwoStartsAtOnceMakeExactlyOneFirst) {
  // A stale socket makes both want to replace it; the lock lets only one.
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = socketAddress((runtime_ + "/tavrin.sock"));
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // bound, never listened: connect is refused, like a crashed instance's
  }
  // Repeated because a race may not show in one round. The children leave through _exit without
  // running destructors, so each later round also begins with a dead first's socket in place.
  for (int round = 0; round < 5; ++round) {
    // Each start reports its role on `roles`, then stays (so that the other meets it)
    // until the test closes `done`.
    int roles[2], done[2];
    ASSERT_EQ(pipe(roles), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pids[2];
    for (auto& pid : pids) {
      pid = fork();
      if (pid == 0) {
        close(roles[0]);
        // Each child must give up its copy of the write end: while any copy is open, the read on
        // `done` never sees the end of the pipe and the child would not leave.
        close(done[1]);
        SingleInstance s(options());
        // 'A' stands for Alone, which is as wrong here as two firsts or two seconds.
        const char role = s.role() == Role::First ? 'F' : s.role() == Role::Second ? 'S' : 'A';
        if (write(roles[1], &role, 1) != 1) _exit(1);
        char c;
        (void)!read(done[0], &c, 1);  // returns at the test's close
        _exit(0);
      }
    }
    // Without this close, the read loop below would hang if a child died before reporting, since
    // the parent itself would hold the pipe open.
    close(roles[1]);
    close(done[0]);
    std::string seen;
    char c;
    while (seen.size() < 2 && read(roles[0], &c, 1) == 1) seen += c;
    // Ends the read in both children at once. It comes after both roles are in, so neither start
    // leaves before the other has met it.
    close(done[1]);
    close(roles[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    // The two may report in either order: "SF" and "FS" both become "FS", while "FF", "SS" or an
    // 'A' still fail.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, "FS") << "round " << round;
  }
}

TEST_F(SingleInstanceTest, RuntimeDirectoryOpenToOthersFallsBackToPrivateTempDirectory) {
  // 0755 lets group and others read and enter, which is enough for the directory to be passed
  // over.
  chmod(runtime_.c_str(), 0755);
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First) << first.reason();
  // The test does not create this folder: the instance has to make it, and with exactly mode 0700.
  const std::string own = temp_ + "/tavrin-" + std::to_string(getuid());
  EXPECT_EQ(first.directory(), own);
  struct stat st {};
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(SingleInstanceTest, UnsetRuntimeDirectoryFallsBack) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // A copy, because the pointer from getenv may no longer be valid once the environment is
  // changed.
  const std::string saved = old ? old : "";
  unsetenv("XDG_RUNTIME_DIR");
  SingleInstanceOptions o = options();
  // With an empty option the instance looks at XDG_RUNTIME_DIR, which is unset here, so only the
  // temp directory is left.
  o.runtimeDir.clear();
  SingleInstance first(o);
  // Put back before the first assertion, since a failing ASSERT returns at once and would leave
  // later tests with the changed environment.
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  ASSERT_EQ(first.role(), Role::First) << first.reason();
  EXPECT_EQ(first.directory(), temp_ + "/tavrin-" + std::to_string(getuid()));
}

TEST_F(SingleInstanceTest, EnvironmentRuntimeDirectoryIsUsed) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  SingleInstanceOptions o = options();
  o.runtimeDir.clear();
  SingleInstance first(o);
  // A variable that was unset has to be unset again: an empty value is not the same thing.
  if (old)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(first.directory(), runtime_);
}

TEST_F(SingleInstanceTest, FallbackDirectoryWithWiderPermissionsIsRefused) {
  chmod(runtime_.c_str(), 0755);
  const std::string own = temp_ + "/tavrin-" + std::to_string(getuid());
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  // Set by chmod because the umask could take the group bits from mkdir's mode. 0750 leaves 050
  // for the group, enough to refuse the folder.
  chmod(own.c_str(), 0750);
  SingleInstance s(options());
  // Alone means that neither place would do: the start goes on, finds no other instance, cannot
  // ask for a raise and leaves no socket behind.
  EXPECT_EQ(s.role(), Role::Alone);
  EXPECT_NE(s.reason().find("open to other users"), std::string::npos) << s.reason();
  EXPECT_FALSE(s.anotherInstanceRunning());
  EXPECT_FALSE(s.requestRaise(100));
  EXPECT_FALSE(fs::exists(own + "/tavrin.sock"));
  struct stat st {};
  lstat(own.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0750u) << "a refused directory must be left as found";
}

TEST_F(SingleInstanceTest, FallbackThatIsASymlinkIsRefused) {
  chmod(runtime_.c_str(), 0755);
  const std::string elsewhere = root_ + "/elsewhere";
  // The link's target would itself pass, being a directory of this user with mode 0700. Only the
  // link is wrong, so an instance that followed it would put its socket there.
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const std::string own = temp_ + "/tavrin-" + std::to_string(getuid());
  ASSERT_EQ(symlink(elsewhere.c_str(), own.c_str()), 0);
  SingleInstance s(options());
  EXPECT_EQ(s.role(), Role::Alone);
  EXPECT_FALSE(fs::exists(elsewhere + "/tavrin.sock"));
}

TEST_F(SingleInstanceTest, FallbackOwnedByAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "giving a directory to another user needs root";
  chmod(runtime_.c_str(), 0755);
  const std::string own = temp_ + "/tavrin-" + std::to_string(getuid());
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  // The mode stays 0700, so the owner is the only reason left to refuse the folder.
  ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
  SingleInstance s(options());
  EXPECT_EQ(s.role(), Role::Alone);
  EXPECT_NE(s.reason().find("another user"), std::string::npos) << s.reason();
}

TEST_F(SingleInstanceTest, RuntimeDirectoryOfAnotherUserIsNotUsed) {
  if (getuid() != 0) GTEST_SKIP() << "giving a directory to another user needs root";
  // The test runs as root here, who could write to the directory anyway. The instance must
  // therefore turn it down for its owner, not because creating a file failed.
  ASSERT_EQ(chown(runtime_.c_str(), 65534, 65534), 0);
  SingleInstance s(options());
  EXPECT_NE(s.directory(), runtime_);
  EXPECT_FALSE(fs::exists(runtime_ + "/tavrin.sock"));
}

TEST_F(SingleInstanceTest, ListenerIgnoresPeersOfAnotherUser) {
  // The listener expects a user other than the one that will connect.
  SingleInstanceOptions strict = options();
  // Parent and child run as the same user, so the stranger is simulated from the other side, by
  // expecting a uid that the connecting process does not have.
  strict.peerUid = getuid() + 4242;
  SingleInstance first(strict);
  ASSERT_EQ(first.role(), Role::First);
  const pid_t pid = fork();
  if (pid == 0) {
    SingleInstance second(options());
    // The second start keeps the usual options and so accepts the listener as its own user's.
    // Detection succeeds, and only the request goes unanswered.
    if (!second.anotherInstanceRunning()) _exit(2);
    _exit(second.requestRaise(800) ? 0 : 1);
  }
  // Serves for 1200 ms, longer than the 800 ms the child waits, so the missing answer comes from
  // the check of the user and not from a listener that had stopped looking.
  EXPECT_EQ(collectRequests(first, 1, 1200), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "a stranger's request was acknowledged";
}

TEST_F(SingleInstanceTest, SecondStartPassesOverAListenerOfAnotherUser) {
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First);
  SingleInstanceOptions o = options();
  o.peerUid = getuid() + 4242;  // the listener (us) is not who this start wants
  EXPECT_EQ(
      inChild([&] {
        SingleInstance second(o);
        // Passing over the listener also means not taking its place: the second start has to end
        // up in another directory than the first.
        return !second.anotherInstanceRunning() && second.directory() != first.directory() ? 0 : 1;
      }),
      0);
}

TEST_F(SingleInstanceTest, RequestWithoutFirstFails) {
  SingleInstance first(options());
  ASSERT_EQ(first.role(), Role::First);
  EXPECT_FALSE(first.requestRaise(100)) << "the first instance has nobody to ask";
}

// Where the runtime directory does not do, the private temp directory does, and every
// start meets there; where neither does, the reason names both.
TEST_F(SingleInstanceTest, PlacesThatDoNotWorkArePassedOver) {
  std::string deep = runtime_;
  // Grows by 21 characters a turn to at least 120, past what a socket address can hold, with every
  // level created so that only the length is at fault.
  while (deep.size() < 120) {
    deep += "/dddddddddddddddddddd";
    mkdir(deep.c_str(), 0700);
  }
  struct Case {
    const char* what;
    // Takes the options by reference because a case may either put an obstacle on disk or change
    // where the instance looks.
    std::function<void(SingleInstanceOptions&)> arrange;
  };
  const Case cases[] = {
      {"a directory where the socket goes",
       [&](SingleInstanceOptions& o) { mkdir((o.runtimeDir + "/tavrin-:t.sock").c_str(), 0700); }},
      {"a directory where the lock goes",
       [&](SingleInstanceOptions& o) { mkdir((o.runtimeDir + "/tavrin-:t.lock").c_str(), 0700); }},
      {"a runtime path too long for a socket",
       [&](SingleInstanceOptions& o) { o.runtimeDir = deep; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SingleInstanceOptions o = options();
    // The display becomes part of the file names, here "tavrin-:t.sock" and "tavrin-:t.lock",
    // which the arranged directories and the clean-up below have to match.
    o.display = ":t";
    c.arrange(o);
    {
      SingleInstance first(o);
      ASSERT_EQ(first.role(), Role::First) << first.reason();
      EXPECT_EQ(first.directory(), temp_ + "/tavrin-" + std::to_string(getuid()));
      // Meeting in the fallback matters as much as reaching it: with the same obstacle, the second
      // start has to make the same choice as the first.
      EXPECT_EQ(inChild([&] { return SingleInstance(o).role() == Role::Second ? 0 : 1; }), 0)
          << "a second start does not find the first";
    }
    // Without this, an obstacle from one case would still be there in the next, which could then
    // pass for the wrong reason.
    fs::remove_all(runtime_ + "/tavrin-:t.sock");
    fs::remove_all(runtime_ + "/tavrin-:t.lock");
  }
  SingleInstanceOptions o = options();
  o.runtimeDir = deep;
  // With both places too long there is nowhere left to go. The reason covers both and still has to
  // fit on one line.
  o.tempDir = deep;
  SingleInstance s(o);
  EXPECT_EQ(s.role(), Role::Alone);
  EXPECT_NE(s.reason().find("too long"), std::string::npos) << s.reason();
  EXPECT_EQ(s.reason().find('\n'), std::string::npos) << s.reason();
}

// One instance per user and display: a start on another display is a first of its own.
TEST_F(SingleInstanceTest, EachDisplayHasItsOwnInstance) {
  SingleInstanceOptions zero = options(), one = options();
  // The part after the dot is the screen number, which must not count: ":0.0" and ":0" have to
  // lead to the same socket, and ":1" to another.
  zero.display = ":0.0";
  one.display = ":1";
  SingleInstance first(zero);
  ASSERT_EQ(first.role(), Role::First) << first.reason();
  EXPECT_EQ(inChild([&] { return SingleInstance(one).role() == Role::First ? 0 : 1; }), 0);
  SingleInstanceOptions sameScreenless = options();
  sameScreenless.display = ":0";
  EXPECT_EQ(inChild([&] { return SingleInstance(sameScreenless).role() == Role::Second ? 0 : 1; }),
            0)
      << ":0 and :0.0 are the same display";
}

}  // namespace
}  // namespace tavrin::sdl
