// A thread joined however its scope is left, whose work's exception (memory run out) join
// throws again on the thread that joins it: such a failure ends the run in one line, as any
// other does, instead of ending the program.
#pragma once

#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace sweep {

class JoinedThread {
 public:
  JoinedThread() = default;
  template <class Work>
  requires(!std::is_same_v<std::decay_t<Work>, JoinedThread>) explicit JoinedThread(Work work) {
    start(std::move(work));
  }
  JoinedThread(JoinedThread&&) noexcept = default;
  JoinedThread& operator=(JoinedThread&& other) noexcept {
    wait();
    thread_ = std::move(other.thread_);
    error_ = std::move(other.error_);
    return *this;
  }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  ~JoinedThread() { wait(); }

  // Runs work on a thread of its own (after the one before, if any, has ended).
  template <class Work>
  void start(Work work) {
    wait();
    error_ = std::make_unique<std::exception_ptr>();
    thread_ = std::thread([error = error_.get(), work = std::move(work)]() mutable {
      try {
        work();
      } catch (...) {
        *error = std::current_exception();
      }
    });
  }
  bool running() const { return thread_.joinable(); }
  // Waits for the work to end, and throws what it threw.
  void join() {
    wait();
    if (error_ && *error_) std::rethrow_exception(std::exchange(*error_, nullptr));
  }

 private:
  void wait() {
    if (thread_.joinable()) thread_.join();
  }
  std::thread thread_;
  std::unique_ptr<std::exception_ptr> error_;  // where the thread keeps what it threw
};

}  // namespace sweep
