// tavrin-sim merge, run as the real executable: packages of disjoint seed blocks pooled into
// the bytes of one sweep over the union of their seeds (every file, and the descriptor but
// for its provenance), in any order of their folders; and each way pooling is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sweep/json.h"
#include "tool_process.h"

namespace {

using tool_process::Folder;
using tool_process::Outcome;
using tool_process::readWhole;
using tool_process::run;

// Drives the tool from outside: it makes small packages, merges them and looks at the exit status,
// the output text and the files. The pooling test compares each merge with a single sweep given
// the same settings and the joined seeds, and repeats it for the folders in each order. The
// refusal test damages a copy of a good package in one way per case, then expects one line of
// error and no output. namesIn supports both: it sorts, because directory order is unspecified,
// and gives an empty list for a folder it cannot open.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Takes the first list by value, so the caller's is left as it was and calls can be nested to
// build a command line from pieces.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A descriptor without its provenance, as text; with the provenance's arguments.
std::string withoutProvenance(const std::string& text, sweep::Json* argv = nullptr) {
  sweep::Json d = sweep::parseJson(text);
  EXPECT_TRUE(d.is_object()) << text;
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value, so
  // this return guards the member access below.
  if (!d.is_object()) return {};
  // Copied before the erase below removes the arguments along with the rest of the provenance.
  if (argv) *argv = d["provenance"]["argv"];
  d.erase("provenance");
  return sweep::jsonText(d);
}

// Both folders hold the same files, byte for byte, the descriptor but for its provenance.
void expectSamePackage(const std::string& pooled, const std::string& whole) {
  // This ASSERT leaves just this helper, and the calling test goes on. Comparing the names first
  // means that a file missing or left over on either side is reported as such.
  ASSERT_EQ(namesIn(pooled), namesIn(whole));
  for (const std::string& name : namesIn(whole)) {
    const std::filesystem::path name_(name);
    const std::string a = readWhole(std::filesystem::path(pooled) / name_),
                      b = readWhole(std::filesystem::path(whole) / name_);
    if (name == "datapackage.json") {
      EXPECT_EQ(withoutProvenance(a), withoutProvenance(b));
    } else {
      // Comparing inside EXPECT_TRUE keeps a failure message to the file's name, where EXPECT_EQ
      // would print the bytes of both files.
      EXPECT_TRUE(a == b) << name << " differs";
    }
  }
}

// The seeds of the parts must be disjoint and together equal those in whole, or the merge is
// refused or differs from the single sweep.
struct PoolCase {
  const char* name;
  std::vector<std::string> settings;            // every package's and the whole sweep's
  std::vector<std::vector<std::string>> parts;  // each part's seeds
  std::vector<std::string> whole;               // the whole sweep's seeds
  // The word @runs stands for a path, which the test fills in for each output folder.
  std::vector<std::string> mergeArgs = {};      // given to merge and the whole sweep alike
  const char* design = nullptr;                 // a design's table, given before the settings
};

class MergePools : public testing::TestWithParam<PoolCase> {};

TEST_P(MergePools, IntoTheBytesOfOneSweepOverTheUnionInAnyOrder) {
  const PoolCase& c = GetParam();
  Folder folder;
  std::vector<std::string> settings = c.settings;
  if (c.design) {
    std::ofstream(folder / "design.csv", std::ios::binary) << c.design;
    // The design goes into the shared settings, so the parts and the whole sweep read the same
    // table.
    settings.insert(settings.begin(), {"--design", folder / "design.csv"});
  }
  std::vector<std::string> parts;
  // Each part gets the same settings and its own seeds. A part that cannot be made ends the test,
  // as there would be nothing to merge.
  for (std::size_t k = 0; k < c.parts.size(); ++k) {
    parts.push_back(folder / ("part" + std::to_string(k)));
    const Outcome made =
        run(joined(joined(settings, c.parts[k]), {"--quiet", "--package", parts.back()}));
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // The whole sweep writes each output in a folder of its own, named as merge's are.
  const auto outputs = [&](const std::string& in) {
    // The whole sweep and the merge get the same file names under different folders, so that their
    // results can be paired by name.
    std::vector<std::string> out = {"--package",      in + "/pkg",  "--plot",
                                    in + "/plot.png", "--plot-end", in + "/end.svg"};
    for (const std::string& a : c.mergeArgs) out.push_back(a == "@runs" ? in + "/runs.csv" : a);
    return out;
  };
  Folder wholeFolder;
  // Runs with three threads, a setting the parts are not given, so the bytes must not depend on
  // it.
  const Outcome whole = run(
      joined(joined(joined(settings, c.whole), outputs(wholeFolder.path())), {"--threads", "3"}));
  ASSERT_EQ(whole.status, 0) << whole.err;

  // Every order of the folders gives the same.
  std::vector<std::size_t> order(parts.size());
  // next_permutation visits all orders only when it starts from the ascending one.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  int orders = 0;
  do {
    // A new folder for each order, so that no file from an earlier merge can pass for this one's.
    Folder pooled;
    std::vector<std::string> args = {"merge"};
    for (const std::size_t i : order) args.push_back(parts[i]);
    const Outcome merged = run(joined(args, outputs(pooled.path())));
    ASSERT_EQ(merged.status, 0) << merged.err;
    // A merge that works must say nothing on stderr, and its stdout must equal the whole sweep's.
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, whole.out) << "stdout";
    // Cases without @runs ask for no runs.csv on either side, so for them that comparison has no
    // content to tell apart.
    for (const char* file : {"plot.png", "end.svg", "runs.csv"})
      EXPECT_TRUE(readWhole(pooled / file) == readWhole(wholeFolder / file)) << file;
    expectSamePackage(pooled / "pkg", wholeFolder / "pkg");
    // Its provenance tells how it was made: the merge's own arguments.
    sweep::Json argv;
    withoutProvenance(readWhole(pooled / "pkg/datapackage.json"), &argv);
    // An ASSERT, as the next line indexes the array. Entry 0 is the program, so the command is
    // entry 1.
    ASSERT_TRUE(argv.is_array());
    EXPECT_EQ(argv[1], "merge");
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  // Guards the loop itself: two parts have 2 orders and three have 3! = 6.
  EXPECT_EQ(orders, c.parts.size() == 3 ? 6 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, MergePools,
    testing::Values(
        PoolCase{"TwoHalves",
                 {"--percent", "0,50", "--reach", "0.9"},
                 {{"--seeds", "0:19"}, {"--seeds", "20:39"}},
                 {"--seeds", "0:39"}},
        // Scattered blocks, written out of order; lists of settings with columns of their own
        // and conditions of different lengths (the array padded); the runs table too.
        PoolCase{
            "ThreeScatteredBlocksOfAModel",
            {"--percent", "10,90", "--cut", "2,10", "--generations", "30,45", "--reach", "0.8"},
            {{"--seeds", "7,100:110"}, {"--seeds", "60000,3"}, {"--seeds", "50:59"}},
            {"--seeds", "3,7,50:59,100:110,60000"},
            {"--runs", "@runs"}},
        // A threshold given to merge replaces the packages' own.
        PoolCase{"AnotherThreshold",
                 {"--percent", "30", "--mutation", "1"},
                 {{"--seeds", "0:9"}, {"--seeds", "10:24"}},
                 {"--seeds", "0:24"},
                 {"--reach", "0.7"}},
        // A design's packages: its rows, told apart by its table's columns (one the same in
        // every row), over blocks of seeds.
        PoolCase{"BlocksOfADesign",
                 {"--reach", "0.8"},
                 {{"--seeds", "30:44"}, {"--seeds", "0:9"}},
                 {"--seeds", "0:9,30:44"},
                 {"--runs", "@runs"},
                 "percent,genes,population\n70,16,40\n10,16,80\n70,16,80\n"}),
    [](const testing::TestParamInfo<PoolCase>& info) { return info.param.name; });

// Overwrites a JSON member of a package's descriptor.
void editDescriptor(const std::string& pkg, const std::string& block, const std::string& key,
                    const sweep::Json& value) {
  // Rewrites the descriptor but leaves the means file alone, so its hash still matches and the
  // edited member is the one thing wrong.
  sweep::Json d = sweep::parseJson(readWhole(pkg + "/datapackage.json"));
  d[block][key] = value;
  std::ofstream(pkg + "/datapackage.json", std::ios::binary) << sweep::jsonText(d);
}

// Returns the first .npy file in name order, or an empty string when there is none. The file has
// to be looked up because its full name is not fixed here.
std::string meansFile(const std::string& pkg) {
  for (const std::string& name : namesIn(pkg))
    if (name.ends_with(".npy")) return std::filesystem::path(pkg) / name;
  return {};
}

// Writes bytes into a file at an offset, keeping its size.
void overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the existing bytes, whereas ios::out alone would
  // empty the file first.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(std::streamoff(offset));
  file.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(MergeRefuses, PackagesThatCannotPoolNamingThemAndWhatDiffers) {
  Folder folder;
  const auto make = [&](const std::string& name, std::vector<std::string> args) {
    args.insert(args.end(), {"--quiet", "--package", folder / name});
    const Outcome made = run(args);
    // An EXPECT, since the lambda returns a value. A package that could not be made is reported
    // here, before the cases that use it.
    EXPECT_EQ(made.status, 0) << made.err;
    return folder / name;
  };
  // This variable does not get in the way of sweep::Json further down, because a name before :: is
  // looked up among namespaces and types, not variables.
  const std::vector<std::string> sweep = {"--percent", "0,50", "--reach", "0.9"};
  // a and b can be pooled, with seeds 0 to 9 and 10 to 19. They are not altered; the damage goes
  // to copies of b.
  const std::string a = make("a", joined(sweep, {"--seeds", "0:9"}));
  const std::string b = make("b", joined(sweep, {"--seeds", "10:19"}));
  const std::string cut = make("cut", joined(sweep, {"--seeds", "20:29", "--cut", "13"}));
  const std::string overlap = make("overlap", joined(sweep, {"--seeds", "5:14"}));
  const std::string reach =
      make("reach", {"--percent", "0,50", "--reach", "0.8", "--seeds", "30:39"});
  std::string copy = folder / "copy";
  // All the cases share one path for the copy, so the previous one is removed first and no damage
  // carries over to the next case.
  const auto fresh = [&](const std::string& from) {
    std::filesystem::remove_all(copy);
    std::filesystem::copy(from, copy);
    return copy;
  };
  const std::string q = "'";
  struct Case {
    const char* what;
    // A function, not a list, because the damage must be done just before that case's merge. The
    // table is built in full before the first case runs, and by then the shared copy would have
    // been overwritten again and again.
    std::function<std::vector<std::string>()> prepare;  // the folders to merge
    // These texts are put together while the table is built, so they can use paths that are
    // already settled, such as a and copy, but nothing prepare returns.
    std::vector<std::string> said;                      // in the one line on stderr
    std::vector<std::string> extra = {};
  };
  const Case cases[] = {
      {"another option",
       [&] {
         // The seeds 0:9 and 20:29 are disjoint, so the cut is the only ground for refusing.
         return std::vector{a, cut};
       },
       {"cannot pool " + q + a + q + " and " + q + cut + q, "differ in --cut",
        "not given in " + q + a + q, "13 in " + q + cut + q}},
      {"another version",
       [&] {
         editDescriptor(fresh(b), "tavrin", "version", "0.0.1");
         return std::vector{a, copy};
       },
       {q + a + q + " and " + q + copy + q, "made by tavrin-sim " TAVRIN_VERSION " and 0.0.1"}},
      {"a version not this one's",
       [&] {
         editDescriptor(fresh(b), "tavrin", "version", "0.0.1");
         // A single folder has no partner to differ from, so the version is compared with the
         // tool's own.
         return std::vector{copy};
       },
       {"cannot pool " + q + copy + q, "made by tavrin-sim 0.0.1, and this is " TAVRIN_VERSION}},
      {"seeds in common",
       [&] {
         // The third package shares 5:9 with the first and 10:14 with the second. The message must
         // name the first of these pairs and its range.
         return std::vector{a, b, overlap};
       },
       {q + a + q + " and " + q + overlap + q, "both hold seeds 5:9"}},
      {"the same package twice",
       [&] {
         return std::vector{b, b};
       },
       {"both hold seeds 10:19"}},
      {"another threshold",
       [&] {
         // The message points to --reach because a threshold given to merge settles the
         // difference.
         return std::vector{a, reach};
       },
       {"differ in --reach (0.9 in " + q + a + q + ", 0.8 in " + q + reach + q, "give --reach"}},
      {"a missing means file",
       [&] {
         // fresh(b) makes the copy before its means file is looked up, so b keeps its own file.
         std::filesystem::remove(meansFile(fresh(b)));
         return std::vector{a, copy};
       },
       {"cannot read " + q + copy + "/tavrin-means-", "No such file or directory"}},
      {"a missing descriptor",
       [&] {
         std::filesystem::remove(fresh(b) + "/datapackage.json");
         return std::vector{a, copy};
       },
       {"cannot read " + q + copy + "/datapackage.json" + q, "No such file or directory"}},
      {"a folder in the descriptor's place",
       [&] {
         std::filesystem::remove(fresh(b) + "/datapackage.json");
         std::filesystem::create_directory(copy + "/datapackage.json");
         return std::vector{a, copy};
       },
       {"cannot read " + q + copy + "/datapackage.json" + q + ": no plain file"}},
      {"a FIFO in the means file's place",
       [&] {
         // The name is taken before the file is removed, since meansFile finds it by listing the
         // folder. A plain open of a FIFO for reading waits for a writer, so the tool has to look
         // at the file's type first or the test would hang.
         const std::string npy = meansFile(fresh(b));
         std::filesystem::remove(npy);
         mkfifo(npy.c_str(), 0644);
         return std::vector{a, copy};
       },
       {"cannot read " + q + copy + "/tavrin-means-", "no plain file"}},
      {"a descriptor of a later version",
       [&] {
         // The copy comes first here, and the message gives the versions in the order of the
         // folders.
         editDescriptor(fresh(b), "tavrin", "version", "99.0.0");
         return std::vector{copy, a};
       },
       {"cannot pool " + q + copy + q, "made by tavrin-sim 99.0.0 and " TAVRIN_VERSION}},
      {"a hash that is not the means file's",
       [&] {
         // The means file is intact this time. The descriptor's hash has the right form, 64
         // hexadecimal digits, but belongs to other bytes.
         sweep::Json d = sweep::parseJson(readWhole(fresh(b) + "/datapackage.json"));
         for (sweep::Json& r : d["resources"])
           if (r["format"] == "npy") r["hash"] = "sha256:" + std::string(64, '0');
         std::ofstream(copy + "/datapackage.json", std::ios::binary) << sweep::jsonText(d);
         return std::vector{a, copy};
       },
       {"tavrin-means-", "does not match the SHA-256 that " + q + copy + "/datapackage.json" + q}},
      {"a flipped byte in the means file's header",
       [&] {
         const std::string npy = meansFile(fresh(b));
         // A .npy file starts with six magic bytes, and byte 6 is the major version. The change
         // breaks the hash too, so the message shows that the header is judged first.
         overwrite(npy, 6, std::string("\x05", 1));  // a format version it does not take
         return std::vector{a, copy};
       },
       {"tavrin-means-", "is a .npy file of format 5, not 1, 2 or 3"}},
      {"a descriptor that is not JSON",
       [&] {
         // The text stops in the middle of an object, so it cannot be parsed at all.
         std::ofstream(fresh(b) + "/datapackage.json") << "{\"tavrin\": ";
         return std::vector{a, copy};
       },
       {q + copy + "/datapackage.json" + q + " is not JSON"}},
      {"a design's package with a grid's",
       [&] {
         // The seeds 40:49 are disjoint from a's, so the refusal rests on the kind of package and
         // not on the seeds.
         std::ofstream(folder / "design.csv") << "percent,cut\n0,3\n50,8\n";
         return std::vector{
             a, make("design", {"--design", folder / "design.csv", "--seeds", "40:49"})};
       },
       {"cannot pool " + q + a + q + " and " + q + folder / "design" + q +
        ": one is a design's package, the other a grid's"}},
      {"means that do not match their hash",
       [&] {
         const std::string npy = meansFile(fresh(b));
         // The values start at byte 128, after the padded header. The explicit length of 4 keeps
         // the zero bytes, which would otherwise end the string. As 0.5 is within range, the hash
         // alone can tell that it is wrong.
         overwrite(npy, 128, std::string("\0\0\0\x3f", 4));  // 0.5, a fitness like any other
         return std::vector{a, copy};
       },
       {"tavrin-means-", "does not match the SHA-256 that " + q + copy + "/datapackage.json" + q}},
      {"means whose last value does not match their hash",
       [&] {
         // Found only when the last row is read, after everything else was made of them.
         const std::string npy = meansFile(fresh(b));
         // The last four bytes are the last float. This case also asks for a reach table, which
         // must not be left behind although the error comes so late; that is checked after the
         // loop.
         overwrite(npy, std::filesystem::file_size(npy) - 4, std::string("\0\0\0\x3f", 4));
         return std::vector{a, copy};
       },
       {"tavrin-means-", "does not match the SHA-256 that " + q + copy + "/datapackage.json" + q},
       {"--reach-out", folder / "late-reach.csv"}},
      {"truncated means",
       [&] {
         const std::string npy = meansFile(fresh(b));
         // One float is missing, so the size no longer agrees with the descriptor, and the message
         // is about the size, not the hash.
         std::filesystem::resize_file(npy, std::filesystem::file_size(npy) - 4);
         return std::vector{a, copy};
       },
       {"tavrin-means-", "bytes, not the", "its descriptor gives"}},
      {"means of another dtype",
       [&] {
         const std::string npy = meansFile(fresh(b));
         // The header text starts at byte 10, after the magic, two version bytes and a two-byte
         // length. The new text is as long as the one it replaces, so the rest of the header stays
         // in place.
         overwrite(npy, 10, "{'descr': '>f4'");
         return std::vector{a, copy};
       },
       {"holds values of type '>f4', not little-endian float32 (<f4)"}},
      {"a mean fitness past 1",
       [&] {
         const std::string npy = meansFile(fresh(b));
         // The little-endian bytes 00 00 00 40 are 2.0 in the first value, hence row 0, column 0.
         // The range is reported here, although the hash no longer matches either.
         overwrite(npy, 128, std::string("\0\0\0\x40", 4));  // 2
         return std::vector{a, copy};
       },
       {"holds 2 in row 0, column 0: no mean fitness (0-1)"}},
      {"a command that is not the settings'",
       [&] {
         // The recorded command names seeds 0:99, while the copy was made with 10:19.
         editDescriptor(fresh(b), "tavrin", "command", "tavrin-sim --percent 0,50 --seeds 0:99");
         return std::vector{a, copy};
       },
       {"records a command that is not its settings' own"}},
      {"--reach-out without a threshold anywhere",
       [&] {
         // Neither package was made with --reach and none is given to merge, so a reach table
         // would have no threshold to use.
         const std::string one = make("plain1", {"--percent", "40", "--seeds", "0:4"});
         const std::string two = make("plain2", {"--percent", "40", "--seeds", "5:9"});
         return std::vector{one, two};
       },
       {"--reach-out needs --reach"},
       {"--reach-out", folder / "reach.csv"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"merge"};
    // prepare runs before the merge and may itself run the tool to make packages.
    const std::vector<std::string> folders = c.prepare();
    args.insert(args.end(), folders.begin(), folders.end());
    // Both a package and a picture are asked for, so that the checks below can show that a refusal
    // leaves neither.
    args.insert(args.end(), {"--package", folder / "pooled", "--plot", folder / "pooled-plot.svg"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, 2) << c.what << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "") << c.what;
    // Exactly one line, whatever the cause, and it must start with the tool's name.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << c.what;
    EXPECT_EQ(outcome.err.rfind("tavrin-sim: ", 0), 0u) << c.what << ": " << outcome.err;
    for (const std::string& s : c.said)
      EXPECT_NE(outcome.err.find(s), std::string::npos) << c.what << ": " << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "pooled")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder / "pooled-plot.svg")) << c.what;
    // Looks through the folder for names that begin with a dot, so a hidden file left by an
    // interrupted write is noticed as well.
    for (const std::string& name : namesIn(folder.path()))
      EXPECT_NE(name[0], '.') << c.what << ": left " << name;
  }
  // Checked after the loop, as only the case with the changed last value asks for this file.
  EXPECT_FALSE(std::filesystem::exists(folder / "late-reach.csv"));
}

// No package is made here, and the folder a is just a word on the command line. The expected
// messages are about the arguments, so these must be judged before a folder is read. Settings such
// as --percent and --seeds are unknown to merge, which takes them from the packages.
TEST(MergeRefuses, ArgumentsItDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"merge"}, "merge needs the folders of the packages to pool (see --help)"},
      {{"merge", "a", "--percent", "50"}, "unknown option '--percent' here (see --help)"},
      {{"merge", "a", "--seeds", "0:9"}, "unknown option '--seeds' here (see --help)"},
      {{"merge", "a", "--reach", "2"}, "--reach needs a mean fitness from 0 to 1"},
      {{"merge", "a", "--plot", "x.gif"}, "--plot needs a file ending in .svg or .png"},
      {{"merge", "a", "--threads", "0"}, "--threads must lie between 1 and 1024"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
  }
}

}  // namespace
