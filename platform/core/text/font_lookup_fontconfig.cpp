// Font files on the desktop: the Liberation files of the families the program draws with,
// found under the font folders; for any other family, fontconfig's best scalable match (it
// answers an unknown family with its default sans), fontconfig loaded only then.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

#include "text/text.h"

namespace tavrin::platform {

namespace {

// The families the program draws with, and the Liberation files that stand in for them.
// They are found without fontconfig: setting it up parses its whole configuration, which
// took 5 ms and over a megabyte, half the time and a third of the memory the program
// added to a bare SDL window before its first frame. Any other family is fontconfig's.
struct KnownFamily {
  const char* name;  // lower case
  const char* fileStem;
};
constexpr KnownFamily kKnownFamilies[] = {{"liberation sans", "LiberationSans"}, {"arial", "LiberationSans"}};

// A TrueType file's revision (head.fontRevision, 16.16), by which fontconfig prefers
// the newer of two files of one face; -1 if it cannot be read.
int64_t fontRevision(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
  int64_t revision = -1;
  uint8_t head[12];
  if (::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head)) {
    const int tables = head[4] << 8 | head[5];
    std::vector<uint8_t> directory(size_t(tables) * 16);
    if (::pread(fd, directory.data(), directory.size(), 12) == ssize_t(directory.size())) {
      for (int i = 0; i < tables; ++i) {
        const uint8_t* entry = directory.data() + size_t(i) * 16;
        uint8_t revisionBytes[4];
        if (std::memcmp(entry, "head", 4) == 0 &&
            ::pread(fd, revisionBytes, 4, off_t(be32(entry + 8)) + 4) == 4)
          revision = be32(revisionBytes);
      }
    }
  }
  ::close(fd);
  return revision;
}

// Adds the Liberation files under `dir` (and its subfolders, to a sane depth) to `found`.
// Plain POSIX, one folder open at a time (each open folder holds a 32 KB buffer): the
// standard library's directory walk drags in more of itself than this costs.
void findLiberationFiles(const std::string& dir, int depth,
                         std::map<std::string, std::vector<std::string>>& found) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> subfolders;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR && depth < 8) subfolders.push_back(std::move(path));
    else if (type == DT_REG && name.rfind("Liberation", 0) == 0) found[name].push_back(std::move(path));
  }
  ::closedir(d);
  for (const std::string& sub : subfolders) findLiberationFiles(sub, depth + 1, found);
}

// The Liberation files under the directories fontconfig scans by default, by file name;
// looked for once.
const std::map<std::string, std::vector<std::string>>& liberationFiles() {
  static const auto files = [] {
    std::map<std::string, std::vector<std::string>> found;
    std::vector<std::string> dirs = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) dirs.push_back(std::string(dataHome) + "/fonts");
    else if (home && *home) dirs.push_back(std::string(home) + "/.local/share/fonts");
    if (home && *home) dirs.push_back(std::string(home) + "/.fonts");
    for (const std::string& dir : dirs) findLiberationFiles(dir, 0, found);
    return found;
  }();
  return files;
}

// The file of a known family in that style, the newest where there are several (as
// fontconfig would choose); empty for a family not known here or a file not installed.
std::string knownFamilyFile(const std::string& lowerFamily, bool bold, bool italic) {
  for (const KnownFamily& k : kKnownFamilies) {
    if (lowerFamily != k.name) continue;
    std::string name = std::string(k.fileStem) + "-" +
                       (bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular")) + ".ttf";
    auto it = liberationFiles().find(name);
    if (it == liberationFiles().end()) return {};
    std::string best;
    int64_t bestRevision = -1;
    for (const std::string& path : it->second) {
      int64_t revision = fontRevision(path);
      if (revision > bestRevision) best = path, bestRevision = revision;
    }
    return best;
  }
  return {};
}

// A lower-case copy, as the family table holds its names.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// fontconfig, loaded and set up the first time a family outside the table is asked for:
// linked, it was loaded and bound at every start for faces the table already gives.
struct Fontconfig {
  decltype(&FcInit) init = nullptr;
  decltype(&FcPatternCreate) patternCreate = nullptr;
  decltype(&FcPatternAddString) addString = nullptr;
  decltype(&FcPatternAddInteger) addInteger = nullptr;
  decltype(&FcPatternAddBool) addBool = nullptr;
  decltype(&FcConfigSubstitute) configSubstitute = nullptr;
  decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
  decltype(&FcFontMatch) fontMatch = nullptr;
  decltype(&FcPatternGetString) getString = nullptr;
  decltype(&FcPatternGetInteger) getInteger = nullptr;
  decltype(&FcPatternDestroy) patternDestroy = nullptr;
};

const Fontconfig* fontconfig() {
  static const std::optional<Fontconfig> loaded = []() -> std::optional<Fontconfig> {
    void* library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    Fontconfig f;
    bool all = true;
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      all = all && function;
    };
    bind(f.init, "FcInit");
    bind(f.patternCreate, "FcPatternCreate");
    bind(f.addString, "FcPatternAddString");
    bind(f.addInteger, "FcPatternAddInteger");
    bind(f.addBool, "FcPatternAddBool");
    bind(f.configSubstitute, "FcConfigSubstitute");
    bind(f.defaultSubstitute, "FcDefaultSubstitute");
    bind(f.fontMatch, "FcFontMatch");
    bind(f.getString, "FcPatternGetString");
    bind(f.getInteger, "FcPatternGetInteger");
    bind(f.patternDestroy, "FcPatternDestroy");
    if (!all || f.init() != FcTrue) return std::nullopt;
    return f;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

bool findFontFile(const std::string& family, bool bold, bool italic, std::string& path, int& index) {
  if (std::string known = knownFamilyFile(lowerAscii(family), bold, italic); !known.empty()) {
    path = known;
    index = 0;
    return true;
  }
  const Fontconfig* fc = fontconfig();
  if (!fc) return false;
  bool found = false;
  FcPattern* pattern = fc->patternCreate();
  fc->addString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc->addInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc->addInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  fc->addBool(pattern, FC_SCALABLE, FcTrue);
  fc->configSubstitute(nullptr, pattern, FcMatchPattern);
  fc->defaultSubstitute(pattern);
  FcResult outcome = FcResultNoMatch;
  if (FcPattern* match = fc->fontMatch(nullptr, pattern, &outcome)) {
    FcChar8* file = nullptr;
    if (fc->getString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      index = 0;
      fc->getInteger(match, FC_INDEX, 0, &index);
      path = reinterpret_cast<const char*>(file);
      found = true;
    }
    fc->patternDestroy(match);
  }
  fc->patternDestroy(pattern);
  return found;
}

}  // namespace tavrin::platform

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVRIN_ASAN 1
#endif
#ifdef TAVRIN_ASAN
// fontconfig loses a few hundred bytes while parsing its configuration files, once per
// process; that is its leak, not ours, and it would fail every sanitizer run that draws text.
// Weak: a program with suppressions of its own (which then name this one too) keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
