// One running Tavrin per user and display: the first start listens on a Unix socket of
// its own, a second start on the same display finds it there and asks it to come to the
// top. POSIX only; no SDL.
// Supports: $XDG_RUNTIME_DIR, else (or when that place does not work: a directory in the
// way, a path too long for a socket address) a private 0700 directory under the temp
// directory; peer checks by SO_PEERCRED on both sides; stale sockets left by a crash;
// a listener that never blocks, whose descriptors the event loop waits on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::sdl {

struct SingleInstanceOptions {
  // Socket "<name>-<display>.sock" ("<name>.sock" without a display); fallback
  // directory "<name>-<uid>".
  std::string name = "tavrin";
  // The display the instance shows on; unset: $DISPLAY, else $WAYLAND_DISPLAY.
  std::optional<std::string> display;
  std::string runtimeDir;  // where to meet; empty: $XDG_RUNTIME_DIR
  std::string tempDir;     // base of the fallback directory; empty: $TMPDIR, else /tmp
  // The user a peer must run as: the real user unless a test says otherwise.
  std::optional<uid_t> peerUid;
};

class SingleInstance {
 public:
  enum class Role {
    First,   // listening: later starts find this one
    Second,  // another instance of the same user is listening
    Alone,   // no safe place to meet (see reason()): run, but without single-instance
  };

  explicit SingleInstance(const SingleInstanceOptions& options = {});
  ~SingleInstance();  // the first instance removes its socket
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }
  bool anotherInstanceRunning() const { return role_ == Role::Second; }
  const std::string& directory() const { return directory_; }
  const std::string& socketPath() const { return socketPath_; }
  const std::string& reason() const { return reason_; }  // why Alone

  // The listening socket and the connections still to be read: the event loop wakes
  // when one of them is readable, then calls takeRaiseRequests(). Empty unless First.
  std::vector<int> descriptors() const;

  // Second instance: asks the first to raise its main window and waits up to timeoutMs
  // for it to acknowledge. False when there is no first instance or it did not answer.
  bool requestRaise(int timeoutMs = 2000);

  // First instance: accepts and reads whatever connections are pending, without
  // blocking. Returns how many valid raise requests arrived since the last call.
  int takeRaiseRequests();

 private:
  struct Pending {
    int fd = -1;
    uint64_t acceptedAt = 0;  // ms, monotonic
    std::string received;
  };

  std::vector<std::string> candidateDirectories(const SingleInstanceOptions& options,
                                                std::vector<std::string>& refused);
  void claim();
  int connectToFirst();          // connected socket to a same-user listener, or -1
  bool readPending(Pending& p);  // true: done with this connection (valid or not)

  Role role_ = Role::Alone;
  uid_t peerUid_ = 0;
  std::string directory_;
  std::string socketPath_;
  std::string lockPath_;
  std::string reason_;
  int listener_ = -1;
  dev_t socketDev_ = 0;  // identity of the socket file we bound, so that we
  ino_t socketIno_ = 0;  // remove only our own
  std::vector<Pending> pending_;
  int requests_ = 0;
};

}  // namespace tavrin::sdl
