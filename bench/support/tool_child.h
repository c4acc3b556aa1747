// Starting tavrin-sim from a benchmark: stdout discarded, stderr kept in a file of its own
// and shown, with the benchmark skipped, when the run fails.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench_tool {

struct Child {
  pid_t pid = -1;
  std::string errPath;
};

// Starts exe with args; tag names the stderr file (in the temporary folder) of each call.
inline Child start(const char* exe, const std::vector<std::string>& args, const std::string& tag) {
  static int calls = 0;
  Child child;
  child.errPath = (std::filesystem::temp_directory_path() /
                   (tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".err"))
                      .string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv{const_cast<char*>(exe)};
  argv.reserve(args.size() + 2);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&child.pid, exe, &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Waits for the child, its resource use into usage when given; a failed run ends the
// benchmark with its stderr. True when it ran.
inline bool finish(const Child& child, benchmark::State& state, rusage* usage = nullptr) {
  int status = 0;
  const bool ended = child.pid > 0 && wait4(child.pid, &status, 0, usage) == child.pid;
  std::ifstream in(child.errPath);
  std::stringstream err;
  err << in.rdbuf();
  std::remove(child.errPath.c_str());
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "tavrin-sim failed: %s\n", err.str().c_str());
  state.SkipWithError("tavrin-sim failed");
  return false;
}

// Reads every plain file below folder, a megabyte at a time, as a merge of them must at
// least; the bytes read.
inline std::size_t readFilesBelow(const std::string& folder) {
  std::vector<char> buffer(1 << 20);
  std::size_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY);
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer.data(), buffer.size())) > 0;)
      total += std::size_t(n);
    if (fd >= 0) close(fd);
  }
  return total;
}

}  // namespace bench_tool
