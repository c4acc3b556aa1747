// Reading packages back and pooling them: every field and byte they hand in is outside input,
// checked before anything is made of it.
#include "sweep/pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_set>

#include "sweep/csv.h"
#include "sweep/design.h"
#include "sweep/option_table.h"
#include "sweep/package.h"
#include "sweep/shard.h"

namespace sweep {
namespace {

// A descriptor larger than this is refused before it is read: a sweep of every seed and a
// thousand conditions describes itself in well under a megabyte.
constexpr std::size_t kMostDescriptorBytes = 64 << 20;
// The .npy header is read from at most this much of the file's start.
constexpr std::size_t kMostHeaderBytes = 1 << 20;

}  // namespace

// Compares the columns as well as the settings, so two conditions that run alike but are tabulated
// differently count as different. Columns must therefore be filled in before this is called.
bool sameCondition(const Condition& a, const Condition& b) {
  if (a.percent != b.percent || a.cutGiven != b.cutGiven || a.columns != b.columns) return false;
  for (int k = 0; k < kModelSettingCount; ++k)
    if (valueOf(a.model, ModelSetting(k)) != valueOf(b.model, ModelSetting(k))) return false;
  return true;
}

// The name under which the recorded command would mention the design's table. It depends on
// contents.design, which has to be settled first.
std::string designNameOf(const PackageContents& contents) {
  return designFileName(contents.conditions, contents.seeds, contents.design);
}

namespace {

// The grid whose conditions these are, if they are a grid's: the percentages and each
// setting that differs from the rule with its values in order of first use, as the recorded
// command names them.
bool isWholeGrid(std::span<const Condition> conditions) {
  Grid grid;
  for (const Condition& c : conditions)
    if (std::find(grid.percents.begin(), grid.percents.end(), c.percent) == grid.percents.end())
      grid.percents.push_back(c.percent);
  std::size_t count = grid.percents.size();
  for (auto& [setting, values] : differingSettings(conditions)) {
    // Keeps count from passing the number of conditions, so neither the product nor the grid built
    // below can grow out of hand. With 6 conditions and 2 percentages, a setting with 4 values
    // fails since 4 > 6 / 2, while one with 3 brings count to 6.
    if (values.size() > conditions.size() / count) return false;  // more than there are
    count *= values.size();
    grid.axes.push_back({setting, std::move(values)});
  }
  if (count != conditions.size()) return false;
  // The right number of conditions is not enough: the grid is built anew and compared entry by
  // entry, so a missing, repeated or reordered combination is refused.
  const std::vector<Condition> made = conditionsOf(grid);
  return std::equal(made.begin(), made.end(), conditions.begin(), conditions.end(), sameCondition);
}

// Accepts a name that can be appended to the package's folder without leaving it: no separators
// and no leading dot, which also rules out "." and "..". The explicit length 3 keeps the NUL in
// the set of refused characters.
bool isPlainName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Lower case only, because the digest is later compared with the computed one as text.
bool isHex64(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Returns null both for a missing key and for a value that is no object, so callers need no type
// check first. The pointer refers into the given object and lives no longer than it does.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Treats a missing value, a null pointer and a value of another type alike as the empty string, so
// callers check for emptiness alone.
std::string text(const Json* value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

constexpr std::string_view kDesignCommand = "tavrin-sim --design ";

// A design's columns, from the table its command names (which the resources must list): every
// setting that differs between its rows among them, and that table's hash against the table
// of the conditions with those columns.
std::string readDesignColumns(const Json& resources, uint16_t differing, PackageContents& out) {
  const std::string_view rest = std::string_view(out.command).substr(kDesignCommand.size());
  // The name runs up to the next space, or to the end of the command if there is none.
  const std::string name(rest.substr(0, rest.find(' ')));
  const Json* table = nullptr;
  for (const Json& r : resources)
    if (text(member(r, "path")) == name) table = &r;
  if (name.empty() || !table)
    return "names a design " + sweep::quoted(name) + " that its resources do not list";
  const Json* schema = member(*table, "schema");
  const Json* fields = schema ? member(*schema, "fields") : nullptr;
  // The first column has to be percent; the loop below starts at the second and accepts nothing
  // but model settings.
  if (!fields || !fields->is_array() || fields->empty() ||
      text(member(fields->front(), "name")) != "percent")
    return "gives its design " + sweep::quoted(name) + " no columns from percent";
  uint16_t columns = 0;
  for (std::size_t i = 1; i < fields->size(); ++i) {
    const std::string column = text(member((*fields)[i], "name"));
    int k = 0;
    while (k < kModelSettingCount && column != columnOf(ModelSetting(k))) ++k;
    // Bit k of columns stands for setting k, so a bit already set means that the column was named
    // before.
    if (k == kModelSettingCount || (columns >> k & 1))
      return "gives its design " + sweep::quoted(name) + " a column " + sweep::quoted(column) +
             " that is no setting of the model, or one given twice";
    columns |= uint16_t(1u << k);
  }
  // Bits of settings that vary but have no column. With differing 0110 and columns 0010, 0100 is
  // left over and the design is refused, since its table could not tell those rows apart.
  if (differing & ~columns)
    return "gives its design " + sweep::quoted(name) +
           " rows that differ in a setting outside its columns";
  // Replaces the columns derived from the differing settings, and must precede designTable so that
  // the rebuilt table has the columns the design declares. A design may carry a column whose value
  // is the same in every row.
  for (Condition& c : out.conditions) c.columns = columns;
  const std::string rows = designTable(out.conditions);
  if (text(member(*table, "hash")) != "sha256:" + sha256Hex(rows))
    return "lists a design " + sweep::quoted(name) + " that is not the table of its conditions";
  // As a design's reader refuses a row that runs what an earlier one runs.
  std::unordered_set<std::string_view> seen;
  // Starts after the header line and takes one line at a time.
  for (std::size_t at = rows.find('\n') + 1; at < rows.size();) {
    const std::size_t end = rows.find('\n', at);
    if (!seen.insert(std::string_view(rows).substr(at, end - at)).second)
      return "lists a design " + sweep::quoted(name) + " with a row twice";
    at = end + 1;
  }
  // Set once everything about the design has been checked; the command comparison at the end of
  // readDescriptorJson relies on it through designNameOf.
  out.design = true;
  return {};
}

// Returns an empty string on success, otherwise a phrase that callers put after the descriptor's
// name to make a sentence. Values are stored in out as they are read, so after a failure out may
// be partly filled.
std::string readDescriptorJson(const Json& d, PackageContents& out) {
  const Json* tavrin = member(d, "tavrin");
  if (!tavrin || !tavrin->is_object()) return "has no \"tavrin\" block: no package of a sweep";
  out.tool = text(member(*tavrin, "tool"));
  out.version = text(member(*tavrin, "version"));
  out.command = text(member(*tavrin, "command"));
  if (out.tool.empty() || out.version.empty() || out.command.empty())
    return "names no tool, version or command";

  const Json* seeds = member(*tavrin, "seeds");
  const std::string ranges = seeds ? text(member(*seeds, "ranges")) : "";
  const Json* count = seeds ? member(*seeds, "count") : nullptr;
  std::string why;
  // The ranges go through the same list parser as the command's seeds option, and its explanation,
  // if it gives one, is added to the message.
  const std::optional<std::vector<long long>> list =
      ranges.empty() ? std::nullopt : parseList(option(kSeeds), ranges, why);
  if (!list) return "has no list of seeds that can be read" + (why.empty() ? "" : ": " + why);
  // The count is redundant and serves as a cross-check on the ranges.
  if (!count || !count->is_number_unsigned() || count->get<std::size_t>() != list->size())
    return "gives a count of seeds that is not the number listed";
  out.seeds.assign(list->begin(), list->end());

  const Json* options = member(*tavrin, "options");
  const Json* reach = options ? member(*options, "reach") : nullptr;
  // The key has to be present: null states that no threshold was set, while a missing key is an
  // error.
  if (!reach) return "gives no reach threshold (not even null)";
  if (reach->is_number()) {
    const double r = reach->get<double>();
    if (!(r >= 0 && r <= 1)) return "gives a reach threshold outside 0-1";
    out.reach = r;
  } else if (!reach->is_null()) {
    return "gives a reach threshold that is no number";
  }

  const Json* resources = member(d, "resources");
  if (!resources || !resources->is_array()) return "lists no resources";
  const Json* means = nullptr;
  // The means array is recognised by having an "array" block and the format npy. The loop goes
  // through the whole list so that a second one is noticed.
  for (const Json& r : *resources)
    if (const Json* array = member(r, "array"); array && text(member(r, "format")) == "npy") {
      if (means) return "lists two means arrays";
      means = &r;
    }
  if (!means)
    return "lists no means array (.npy), which pooling needs: a package of an older tavrin-sim?";
  out.meansPath = text(member(*means, "path"));
  // The name is later joined to the folder's path, so it must pass as a plain name before it is
  // used.
  if (!isPlainName(out.meansPath) || !out.meansPath.ends_with(".npy"))
    return "names its means array " + sweep::quoted(out.meansPath) + ", no plain .npy file name";
  const Json* bytes = member(*means, "bytes");
  if (!bytes || !bytes->is_number_unsigned()) return "gives no size of its means array";
  out.meansBytes = bytes->get<std::size_t>();
  const std::string hash = text(member(*means, "hash"));
  // The prefix "sha256:" is 7 characters long; the 64 digits follow it.
  if (!hash.starts_with("sha256:") || !isHex64(hash.substr(7)))
    return "gives no SHA-256 of its means array";
  out.meansSha256 = hash.substr(7);

  const Json& array = *member(*means, "array");
  if (text(member(array, "dtype")) != "<f4" || text(member(array, "order")) != "C")
    return "describes its means array as other than little-endian float32 in C order";
  // Compared as text, so the same seeds written in another way are refused too.
  if (text(member(array, "seeds")) != ranges) return "gives its means array other seeds";
  const Json* conditions = member(array, "conditions");
  if (!conditions || !conditions->is_array() || conditions->empty())
    return "lists no conditions of its means array";
  for (const Json& entry : *conditions) {
    Condition c;
    if (std::string error = conditionFromJson(entry, c); !error.empty()) return "lists " + error;
    out.conditions.push_back(c);
  }
  // The settings listed with more than one value are the tables' columns.
  uint16_t columns = 0;
  // Setting k goes to bit k. If the settings numbered 0 and 3 vary, columns is 1001 in binary, or
  // 9. These columns must be in place before isWholeGrid, whose comparison includes them.
  for (const auto& [setting, values] : differingSettings(out.conditions))
    if (values.size() > 1) columns |= uint16_t(1u << int(setting));
  for (Condition& c : out.conditions) c.columns = columns;
  // A design's rows are any conditions, told apart by its table's columns; a grid's are the
  // whole grid of the settings that differ.
  if (out.command.starts_with(kDesignCommand)) {
    if (std::string why = readDesignColumns(*resources, columns, out); !why.empty()) return why;
  } else if (!isWholeGrid(out.conditions)) {
    return "lists conditions that are no sweep's whole grid";
  }
  // One run for each pair of condition and seed: 6 conditions with 100 seeds make 600 runs.
  // Without a shard block the package has to hold them all; with one, shardFromJson sets the
  // range.
  const std::size_t total = out.conditions.size() * out.seeds.size();
  out.runs = {0, total};
  if (const Json* shard = member(*tavrin, "shard")) {
    Shard part;
    if (std::string why = shardFromJson(*shard, total, part, out.runs); !why.empty()) return why;
    out.shard = part;
  }
  const Json* shape = member(array, "shape");
  // Rows are the runs this package holds, which for a shard is its part of the sweep. Columns
  // follow the longest run, and shorter ones are padded.
  const std::size_t rows = out.runs.count;
  if (!shape || !shape->is_array() || shape->size() != 2 || !(*shape)[0].is_number_unsigned() ||
      !(*shape)[1].is_number_unsigned() || (*shape)[0].get<std::size_t>() != rows ||
      (*shape)[1].get<std::size_t>() != std::size_t(longestGenerations(out.conditions)))
    return "gives its means array a shape other than its runs by their generations";
  // Rebuilds the command from what was read and requires the very same text, so the command and
  // the separate fields cannot contradict each other. It comes last because it needs the
  // conditions with their columns, the seeds, the reach and the design flag.
  if (commandOf(out.conditions, out.seeds, out.reach, designNameOf(out)) != out.command)
    return "records a command that is not its settings' own";
  return {};
}

// The whole of a small file; empty with the reason in error otherwise.
bool readSmallFile(const std::string& path, std::size_t most, std::string& bytes,
                   std::string& error) {
  // Without blocking: a FIFO in the descriptor's place is refused, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot read " + sweep::quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the opened descriptor, not the path, so the answer concerns the file that is about
  // to be read.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = "cannot read " + sweep::quoted(path) + ": no plain file";
  if (ok && std::size_t(st.st_size) > most) {
    error = sweep::quoted(path) + " is larger than a descriptor can be (" + std::to_string(most) +
            " bytes)";
    ok = false;
  }
  bytes.clear();
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is tried again, not reported as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + sweep::quoted(path) + ": " + std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    bytes.append(buffer, std::size_t(n));
    // Checked again while reading, since a file can grow after its size was taken.
    if (bytes.size() > most) {
      error = sweep::quoted(path) + " is larger than a descriptor can be";
      ok = false;
    }
  }
  close(fd);
  return ok;
}

// "--cut" → "13" for the words of a recorded command: its option values.
std::vector<std::pair<std::string, std::string>> optionWords(const std::string& command) {
  std::vector<std::string> words;
  // The end of the command counts as a space, so the last word is taken like the others.
  for (std::size_t start = 0; start <= command.size();) {
    const std::size_t space = std::min(command.find(' ', start), command.size());
    words.push_back(command.substr(start, space - start));
    start = space + 1;
  }
  std::vector<std::pair<std::string, std::string>> out;
  // Skips the program's name and takes the words in pairs: "tavrin-sim --cut 13" gives the one
  // pair --cut and 13. A last word without a partner is dropped.
  for (std::size_t i = 1; i + 1 < words.size(); i += 2) out.emplace_back(words[i], words[i + 1]);
  return out;
}

// The first option whose value differs between two sweeps' conditions.
std::string firstDifference(const PackageSource& a, const PackageSource& b) {
  // Both commands are built without seeds or reach, so what differs between them comes from the
  // conditions.
  const auto wordsA = optionWords(commandOf(a.contents.conditions, {}, {}));
  const auto wordsB = optionWords(commandOf(b.contents.conditions, {}, {}));
  const auto valueIn = [](const auto& words, const std::string& name) -> std::string {
    for (const auto& [n, v] : words)
      if (n == name) return v;
    return "";
  };
  // The options of the first command in their order, then those found only in the second, so an
  // option missing from either side is still compared.
  std::vector<std::string> names;
  for (const auto& words : {wordsA, wordsB})
    for (const auto& [n, v] : words)
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  for (const std::string& name : names) {
    const std::string va = valueIn(wordsA, name), vb = valueIn(wordsB, name);
    if (va == vb) continue;
    const auto shown = [](const std::string& v) { return v.empty() ? "not given" : v; };
    return name + " (" + shown(va) + " in " + sweep::quoted(a.folder) + ", " + shown(vb) + " in " +
           sweep::quoted(b.folder) + ")";
  }
  // Reached when the two commands show no differing option although the conditions were found
  // unequal.
  return "their conditions";
}

// Tells an absent threshold from one of 0: the first reads "none", the second is written as a
// number.
std::string reachText(const std::optional<double>& reach) {
  if (!reach) return "none";
  std::string out;
  appendNumber(out, *reach);
  return out;
}

}  // namespace

// Fills the whole buffer or fails. pread may return fewer bytes than asked, so the loop goes on
// from where it stopped, and the end of the file before size bytes counts as failure. It leaves
// the descriptor's own position alone, so callers sharing one do not disturb each other.
bool readAt(int fd, std::size_t offset, void* to, std::size_t size) {
  auto* out = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t n = pread(fd, out, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += std::size_t(n);
    size -= std::size_t(n);
  }
  return true;
}

std::string readDescriptor(std::string_view text, PackageContents& contents) {
  // Starts from an empty record so that nothing from an earlier package remains.
  contents = {};
  const Json d = parseJson(text);
  if (d.is_discarded()) return "is not JSON";
  if (!d.is_object()) return "is no JSON object";
  return readDescriptorJson(d, contents);
}

std::string openPackage(const std::string& folder, PackageSource& source, MeansCheck check) {
  source = {};
  std::string base = folder;  // the folder as given names it in messages, less a final '/'
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string descriptorPath = base + "/datapackage.json";
  std::string bytes, error;
  if (!readSmallFile(descriptorPath, kMostDescriptorBytes, bytes, error)) return error;
  // The means file's name comes from the descriptor: read it first for the name.
  PackageContents contents;
  if (std::string why = readDescriptor(bytes, contents); !why.empty())
    return sweep::quoted(descriptorPath) + " " + why;
  const std::string meansPath = base + "/" + contents.meansPath;
  const std::string name = sweep::quoted(meansPath);
  const int fd = ::open(meansPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "cannot read " + name + ": " + std::strerror(errno);
  // Shared ownership of the descriptor: the reader below holds a copy, so the file stays open as
  // long as the source, or a copy of its reader, can still read. On an early return it is closed
  // here.
  const auto held = std::shared_ptr<int>(new int(fd), [](int* f) {
    close(*f);
    delete f;
  });
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "cannot read " + name + ": no plain file";
  // The other overload parses the descriptor again and makes the remaining checks; this one
  // supplies the bytes, the file's size and a way to read it.
  std::string why = openPackage(
      base, bytes, std::size_t(st.st_size),
      [held](std::size_t at, void* out, std::size_t n) { return readAt(*held, at, out, n); },
      source, check);
  // The call above recorded the folder without its final slash. The caller's own spelling is put
  // back, on failure as well.
  source.folder = folder;
  return why;
}

std::string openPackage(const std::string& folder, std::string_view descriptor, std::size_t size,
                        MeansReader read, PackageSource& source, MeansCheck check) {
  source = {};
  source.folder = folder;
  source.descriptorPath = folder + "/datapackage.json";
  if (descriptor.size() > kMostDescriptorBytes)
    return sweep::quoted(source.descriptorPath) + " is larger than any package's descriptor";
  if (std::string why = readDescriptor(descriptor, source.contents); !why.empty())
    return sweep::quoted(source.descriptorPath) + " " + why;
  const PackageContents& c = source.contents;
  source.meansPath = folder + "/" + c.meansPath;
  const std::string name = sweep::quoted(source.meansPath);
  // The reader moves into the source because later streams read through it after this function has
  // returned.
  source.read = std::move(read);
  const MeansReader& readAt = source.read;
  // Cheap checks come first: a file of the wrong size is refused before any of it is read.
  if (size != c.meansBytes)
    return name + " holds " + std::to_string(size) + " bytes, not the " +
           std::to_string(c.meansBytes) + " its descriptor gives";
  // A file shorter than the limit is taken whole, so the read never asks for bytes past its end.
  std::string header(std::min(size, kMostHeaderBytes), '\0');
  if (!readAt(0, header.data(), header.size())) return "cannot read " + name;
  if (std::string why = readNpyHeader(header, source.shape); !why.empty()) return name + " " + why;
  const std::size_t rows = c.runs.count;
  const auto columns = std::size_t(longestGenerations(c.conditions));
  if (source.shape.rows != rows || source.shape.columns != columns)
    return name + " holds an array of " + std::to_string(source.shape.rows) + " by " +
           std::to_string(source.shape.columns) + ", not the " + std::to_string(rows) +
           " runs by " + std::to_string(columns) + " generations its descriptor gives";
  // Makes sure that rows * columns * 4 fits in size_t before it is computed below; otherwise a
  // wrapped product could match the file's size by chance.
  if (columns != 0 && rows > (std::numeric_limits<std::size_t>::max() / 4) / columns)
    return name + " is too large an array";
  // The array must end exactly where the file does. With data from byte 128, 10 rows and 100
  // columns, the file has to be 128 + 4000 = 4128 bytes long.
  if (source.shape.dataOffset + rows * columns * sizeof(float) != size)
    return name + " holds " + std::to_string(size) + " bytes, not the " +
           std::to_string(source.shape.dataOffset + rows * columns * sizeof(float)) +
           " of its array";
  if (source.shape.dataOffset % sizeof(float) != 0)
    return name + " has its array at an offset that is no multiple of 4";
  // Leaves dataChecked false, so a stream opened on this source later hashes and checks the values
  // as it reads them.
  if (check == MeansCheck::AsRead) return {};
  // One pass hashes the file and checks every value, so that nothing is made of a package
  // that would be refused half-way.
  MeansStream stream(source);
  // About 1 MiB at a time, but at least one row even if a row is larger than that. With 250
  // columns a row takes 1000 bytes and a chunk 1048 rows.
  const std::size_t perChunk = std::max<std::size_t>(1, (std::size_t(1) << 20) / (columns * 4));
  std::vector<float> chunk(perChunk * columns);
  // From row 0 upward without gaps, as the hash requires. The read that reaches the last row also
  // compares the digest.
  for (std::size_t row = 0; row < rows; row += perChunk)
    if (std::string error; !stream.read(row, std::min(perChunk, rows - row), chunk, error))
      return error;
  // Set after the last row and the digest have passed; streams made from this source afterwards
  // skip both checks of order and hash, though they still check the values.
  source.dataChecked = true;
  return {};
}

bool MeansStream::read(std::size_t first, std::size_t count, std::span<float> rows,
                       std::string& error) {
  const PackageSource& s = *source_;
  const std::size_t columns = s.shape.columns, seeds = s.contents.seeds.size();
  const bool hashing = !s.dataChecked;
  const std::string name = sweep::quoted(s.meansPath);
  // Uses errno, cleared just below, to tell a system error from a file that ended too soon, for
  // which readAt leaves it at 0.
  const auto cannotRead = [&] {
    error = "cannot read " + name + ": " + (errno ? std::strerror(errno) : "it ends early");
    return false;
  };
  errno = 0;
  if (hashing) {
    // The hash is of the file's bytes in order: rows out of it would be a caller's fault.
    if (first != nextRow_) {
      error = "cannot check " + name + ": its rows are read out of their order";
      return false;
    }
    if (!started_) {
      // The digest covers the whole file, so the bytes before the array go into it once, ahead of
      // the first row.
      std::string header(s.shape.dataOffset, '\0');
      if (!s.read(0, header.data(), header.size())) return cannotRead();
      hash_.update(header);
      started_ = true;
    }
  }
  if (rows.size() < count * columns) {
    error = "cannot check " + name + ": no room for its rows";
    return false;
  }
  const std::size_t bytes = count * columns * sizeof(float);
  if (!s.read(s.shape.dataOffset + first * columns * sizeof(float), rows.data(), bytes))
    return cannotRead();
  if (hashing) hash_.update({reinterpret_cast<const char*>(rows.data()), bytes});
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = first + i;
    // Runs are numbered condition by condition, with one run per seed, so dividing by the number
    // of seeds gives the condition. With 100 seeds and a shard starting at run 250, row 60 is run
    // 310 and belongs to condition 3.
    const auto generations =
        std::size_t(s.contents.conditions[(s.contents.runs.first + row) / seeds].generations());
    const float* values = rows.data() + i * columns;
    // Without a branch per value first, so that the loop vectorises; the value at fault is
    // looked for only when there is one.
    bool fits = true;
    // NaN fails both comparisons, so a gap within a run is refused as well as a value outside 0-1.
    for (std::size_t g = 0; g < generations; ++g) fits &= values[g] >= 0 && values[g] <= 1;
    for (std::size_t g = generations; g < columns; ++g) fits &= std::isnan(values[g]);
    if (fits) continue;
    // Repeats the same tests one value at a time to name the first that fails.
    for (std::size_t g = 0; g < columns; ++g) {
      const float v = values[g];
      if (g < generations ? v >= 0 && v <= 1 : std::isnan(v)) continue;
      error = name + " holds ";
      appendNumber(error, double(v));
      error += " in row " + std::to_string(row) + ", column " + std::to_string(g) + ": ";
      error += g < generations ? "no mean fitness (0-1)" : "not the NaN after a run's end";
      return false;
    }
  }
  if (!hashing) return true;
  nextRow_ = first + count;
  // The digest is known only once the last row has gone in. Rows returned before that have had
  // their values checked but not their hash, so a caller must read to the end before relying on
  // the result.
  if (nextRow_ == s.shape.rows && hash_.hex() != s.contents.meansSha256) {
    error = name + " does not match the SHA-256 that " + sweep::quoted(s.descriptorPath) + " gives";
    return false;
  }
  return true;
}

// Returns an empty string and fills pool, or returns the reason and leaves pool empty. The sources
// are taken by value because they end up owned by the pool.
std::string poolPackages(std::vector<PackageSource> sources, std::string_view version,
                         std::optional<double> reach, Pool& pool) {
  pool = {};
  if (sources.empty()) return "no package to pool";
  const PackageSource& first = sources.front();
  // Shards are refused first, since the rest of the pooling counts on a package holding all its
  // conditions for each of its seeds.
  for (const PackageSource& s : sources)
    if (s.contents.shard)
      return "cannot pool " + sweep::quoted(s.folder) + ": it is shard " +
             shardText(*s.contents.shard) + " of a sweep, no block of seeds; merge it with the " +
             "other shards of its sweep alone";
  // Packages are compared with one another before the first is compared with this program, so a
  // mixed set is reported as such.
  for (const PackageSource& s : sources) {
    if (s.contents.version != first.contents.version)
      return "cannot pool " + sweep::quoted(first.folder) + " and " + sweep::quoted(s.folder) +
             ": they were made by tavrin-sim " + first.contents.version + " and " +
             s.contents.version;
  }
  if (first.contents.version != version)
    return "cannot pool " + sweep::quoted(first.folder) + ": it was made by tavrin-sim " +
           first.contents.version + ", and this is " + std::string(version);
  for (const PackageSource& s : sources) {
    if (s.contents.design != first.contents.design)
      return "cannot pool " + sweep::quoted(first.folder) + " and " + sweep::quoted(s.folder) +
             ": one is a design's package, the other a grid's";
    // Order matters here: PoolSeries uses one condition index for all the packages, so the same
    // conditions in another order would mix up their rows.
    if (!std::equal(s.contents.conditions.begin(), s.contents.conditions.end(),
                    first.contents.conditions.begin(), first.contents.conditions.end(),
                    sameCondition))
      return "cannot pool " + sweep::quoted(first.folder) + " and " + sweep::quoted(s.folder) +
             ": they differ in " + firstDifference(first, s);
  }
  // A threshold given by the caller overrides the recorded ones, which may then differ. Without it
  // they must agree, and having none in any package counts as agreement.
  if (!reach) {
    for (const PackageSource& s : sources)
      if (s.contents.reach != first.contents.reach)
        return "cannot pool " + sweep::quoted(first.folder) + " and " + sweep::quoted(s.folder) +
               ": they differ in --reach (" + reachText(first.contents.reach) + " in " +
               sweep::quoted(first.folder) + ", " + reachText(s.contents.reach) + " in " +
               sweep::quoted(s.folder) + "); give --reach to choose one";
    reach = first.contents.reach;
  }
  // One entry for each value a uint16_t can take, so any seed is a valid index.
  constexpr std::size_t kSeedCount = 65536;
  // The index of the package that holds the seed, or -1 while none does.
  std::vector<int> owner(kSeedCount, -1);
  for (std::size_t k = 0; k < sources.size(); ++k)
    for (const uint16_t seed : sources[k].contents.seeds) {
      if (owner[seed] < 0) {
        owner[seed] = int(k);
        continue;
      }
      const PackageSource& other = sources[std::size_t(owner[seed])];
      // Seeds repeat within no package, so those of this one the other holds are its own.
      std::vector<long long> shared;
      // The earlier packages are fully entered by now, so this finds every seed shared with that
      // one, not just the seed that revealed the clash.
      for (const uint16_t s : sources[k].contents.seeds)
        if (owner[s] == owner[seed]) shared.push_back(s);
      std::sort(shared.begin(), shared.end());
      std::string list = listText(shared);
      // Cuts a long list at a comma, so that no number is shown in part.
      if (list.size() > 60) list = list.substr(0, list.rfind(',', 60)) + ",…";
      return "cannot pool " + sweep::quoted(other.folder) + " and " +
             sweep::quoted(sources[k].folder) + ": both hold " +
             (shared.size() == 1 ? "seed " : "seeds ") + list;
    }
  std::vector<std::size_t> placeOfSeed(kSeedCount);
  // Walking the seeds by value puts the pool's seeds in ascending order, whatever the order of the
  // packages. Seeds {5, 1} and {3} give {1, 3, 5}, with places {2, 0} for the first package and
  // {1} for the second.
  for (std::size_t seed = 0; seed < kSeedCount; ++seed)
    if (owner[seed] >= 0) {
      placeOfSeed[seed] = pool.seeds.size();
      pool.seeds.push_back(uint16_t(seed));
    }
  for (const PackageSource& s : sources) {
    std::vector<std::size_t> places;
    for (const uint16_t seed : s.contents.seeds) places.push_back(placeOfSeed[seed]);
    pool.placeOf.push_back(std::move(places));
  }
  // Copied before sources is moved below, because first refers to an element of it.
  pool.conditions = first.contents.conditions;
  pool.design = first.contents.design;
  pool.reach = reach;
  pool.sources = std::move(sources);
  return {};
}

PoolSeries::PoolSeries(const Pool& pool) : pool_(pool) {
  // One stream per package, in the order of the sources, so that index k means the same package in
  // both lists.
  for (const PackageSource& s : pool_.sources) streams_.emplace_back(s);
}

// Gathers one condition's runs from all packages into series, in the order of the pool's seeds.
// The series needs room for the number of pooled seeds times this condition's generations. While a
// package is still unchecked, its stream accepts rows in file order alone, so conditions must then
// be asked for from 0 upward, each once.
bool PoolSeries::fill(std::size_t condition, std::span<float> series, std::string& error) {
  const auto generations = std::size_t(pool_.conditions[condition].generations());
  for (std::size_t k = 0; k < pool_.sources.size(); ++k) {
    const PackageSource& s = pool_.sources[k];
    const std::size_t runs = s.contents.seeds.size(), columns = s.shape.columns;
    block_.resize(runs * columns);
    // Whole packages keep a condition's runs together, one per seed, so they start at condition *
    // runs: condition 2 of a package with 50 seeds is rows 100 to 149.
    if (!streams_[k].read(condition * runs, runs, block_, error)) return false;
    // Rows in the file are as wide as the longest run, while those in series are just this
    // condition's generations, so the NaN padding is left behind. With 40 generations, a run whose
    // seed has place 3 starts at 120.
    for (std::size_t i = 0; i < runs; ++i)
      std::copy_n(block_.data() + i * columns, generations,
                  series.begin() + std::ptrdiff_t(pool_.placeOf[k][i] * generations));
  }
  return true;
}

}  // namespace sweep
