// Output files written whole or not at all: the bytes go to a temporary file beside the
// target, which replaces the target only once everything is written, flushed and closed;
// the folder is flushed after the rename, so that the new name is on disk too.
// An interrupting signal removes the temporary files before the program ends. A target that
// is a device, pipe or socket is written straight, and stays what it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  // The errno of the first failure to open, write or commit; 0 while there is none.
  int failure() const { return writeErrno_; }

 private:
  std::string path_, temporary_;
  int fd_ = -1;
  int slot_ = -1;
  int writeErrno_ = 0;
  std::size_t written_ = 0, writtenBack_ = 0;  // bytes written, and handed to the disk early
};

// A package's folder, which appears whole or not at all: its files are written into a hidden
// folder beside its place (".NAME.partial-XXXXXX") and renamed into place once every file,
// the descriptor last, is whole, so that no reader sees a descriptor naming a file that is
// not. An interrupting signal, or an end before finish, removes the hidden folder.
class PackageFolder {
 public:
  PackageFolder() = default;
  PackageFolder(const PackageFolder&) = delete;
  PackageFolder& operator=(const PackageFolder&) = delete;
  ~PackageFolder();

  // Why a package may not take the place (it exists and is no empty folder), in one line;
  // empty when it may.
  static std::string whyNot(const std::string& place);
  // Makes the hidden folder for the place, which must be free; false with a one-line reason
  // otherwise.
  bool open(const std::string& place, std::string& error);
  // Where a file of the package is written before it is in place.
  std::string pathOf(const std::string& name) const { return temporary_ + "/" + name; }
  // Writes a whole file into the folder.
  bool add(const std::string& name, std::string_view bytes, std::string& error);
  // Makes name one of the package's files before the caller writes it whole at pathOf(name),
  // so that from the moment it is renamed into the hidden folder it goes with the folder.
  bool claim(const std::string& name, std::string& error);
  // Renames the folder into its place.
  bool finish(std::string& error);
  // What failed with a file of the package, in one line naming the package's place (the
  // hidden folder is nothing a user knows) and the file.
  std::string failed(const std::string& name, int error) const;

 private:
  bool protect(const std::string& path);
  std::string place_, temporary_;
  std::vector<std::string> written_;
  std::vector<int> slots_;
};

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE to remove the temporary files, then ends the
// program by the same signal.
void removeOutputsOnSignals();

// A whole file or a folder that such a signal removes too (a folder once empty, after the
// files): a package's, until it is in place. The slot to give keepOnSignal, or -1 when there
// are too many.
int removeOnSignal(const std::string& path);
void keepOnSignal(int slot);

}  // namespace sweep
