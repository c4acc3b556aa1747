// Output files written whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only once everything is written, flushed and closed.
// An interrupting signal removes the temporary files before the program ends. A target that
// is a device, pipe or socket is written straight, and stays what it is.
#pragma once

#include <string>
#include <string_view>

namespace sweep {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Creates the temporary file; false with a one-line reason when the target cannot be
  // written (no such folder, no permission, a folder of that name).
  bool open(const std::string& path, std::string& error);
  // False once any write has failed; the first failure is kept for commit's reason.
  bool write(std::string_view bytes);
  // Flushes to disk, closes and renames over the target.
  bool commit(std::string& error);
  // Removes the temporary file, if any.
  void discard();

  const std::string& path() const { return path_; }

 private:
  std::string path_, temporary_;
  int fd_ = -1;
  int slot_ = -1;
  int writeErrno_ = 0;
};

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE to remove the temporary files, then ends the
// program by the same signal.
void removeOutputsOnSignals();

}  // namespace sweep
