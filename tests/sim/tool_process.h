// Starting the real tavrin-sim for the tool tests: arguments passed as they are (no shell),
// stdout and stderr captured through files, the exit status or the ending signal.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sweep/json.h"

namespace tool_process {

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own for a test's files, removed with everything in it at the end.
class Folder {
 public:
  Folder() {
    std::string pattern = testing::TempDir() + "tavrin_sim_XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      out.push_back(entry.path().filename());
    return out;
  }

 private:
  std::string path_;
};

struct Child {
  pid_t pid = -1;
  std::string outPath, errPath;
};

// Starts tavrin-sim with stdout to stdoutPath (a file of its own when empty) and stderr to
// a file of its own.
inline Child start(const std::vector<std::string>& args, std::string stdoutPath = "") {
  static int calls = 0;
  const std::string stem =
      testing::TempDir() + "tavrin_sim_" + std::to_string(getpid()) + "_" + std::to_string(++calls);
  Child child;
  child.outPath = stdoutPath.empty() ? stem + ".out" : "";
  child.errPath = stem + ".err";
  if (stdoutPath.empty()) stdoutPath = child.outPath;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv{const_cast<char*>(TAVRIN_SIM_EXE)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&child.pid, TAVRIN_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

struct Outcome {
  int status = -1;  // the exit status, or -1 when it ended by a signal
  int signal = 0;
  std::string out, err;
};

inline Outcome finish(const Child& child) {
  Outcome outcome;
  int status = 0;
  if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid) {
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  }
  if (!child.outPath.empty()) {
    outcome.out = readWhole(child.outPath);
    std::remove(child.outPath.c_str());
  }
  outcome.err = readWhole(child.errPath);
  std::remove(child.errPath.c_str());
  return outcome;
}

inline Outcome run(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
  return finish(start(args, stdoutPath));
}

// Arguments written as one string of words.
inline std::vector<std::string> split(const std::string& words) {
  std::vector<std::string> out;
  std::istringstream in(words);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

inline std::vector<std::string> operator+(std::vector<std::string> a,
                                          const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// {name: bytes} of a package's files, the descriptor without its provenance.
inline std::map<std::string, std::string> packageFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string bytes = readWhole(entry.path());
    if (entry.path().filename() == "datapackage.json") {
      sweep::Json d = sweep::parseJson(bytes);
      d.erase("provenance");
      bytes = sweep::jsonText(d);
    }
    files[entry.path().filename()] = bytes;
  }
  return files;
}

}  // namespace tool_process
