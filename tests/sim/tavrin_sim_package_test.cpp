// tavrin-sim's self-describing files, run as the real executable: the descriptor against the
// files it names (read back by Python's json, hashed by coreutils' sha256sum), names made from
// the settings, the picture against the percentage against the summary's last rows, and a
// package that appears whole or not at all however the run is ended.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sweep/condition.h"
#include "sweep/package.h"
#include "sweep/plot.h"
#include "sweep/sweep.h"
#include "tool_process.h"

namespace {

using tool_process::Folder;
using tool_process::Outcome;
using tool_process::readWhole;
using tool_process::run;

// A command's stdout, and whether it exited with 0.
bool capture(const std::string& command, std::string& out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0;
}

std::string shellWord(const std::string& text) { return "'" + text + "'"; }

std::string sha256sum(const std::string& path) {
  std::string out;
  EXPECT_TRUE(capture("sha256sum " + shellWord(path), out)) << path;
  return out.substr(0, out.find(' '));
}

struct Resource {
  std::string path, format, mediatype, encoding, hash;
  long long bytes = -1;
  std::vector<std::string> fields;
  bool fieldsDescribed = true;  // every field has a type and a description
};

struct Descriptor {
  std::string profile;
  std::vector<Resource> resources;
  std::string command;
};

// The descriptor as Python's json module reads it, one tab-separated line a resource.
bool readDescriptor(const std::string& path, Descriptor& d) {
  static const char* kScript = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["profile"])
print(d["tavrin"]["command"])
for r in d["resources"]:
    fields = r.get("schema", {}).get("fields", [])
    described = all(f.get("type") and f.get("description") for f in fields)
    print("\t".join([r["path"], r["format"], r["mediatype"], r.get("encoding", "-"),
                     str(r["bytes"]), r["hash"], "yes" if described else "no",
                     ",".join(f["name"] for f in fields)]))
)";
  std::string out;
  if (!capture("/usr/bin/python3 -c " + shellWord(kScript) + " " + shellWord(path) + " 2>&1",
               out)) {
    ADD_FAILURE() << "python3 cannot read " << path << ": " << out;
    return false;
  }
  std::istringstream lines(out);
  std::getline(lines, d.profile);
  std::getline(lines, d.command);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    if (cells.size() != 8) {
      ADD_FAILURE() << line;
      return false;
    }
    Resource r{cells[0], cells[1],         cells[2], cells[3], cells[5], std::stoll(cells[4]),
               {},       cells[6] == "yes"};
    for (std::size_t s = 0; !cells[7].empty();) {
      const std::size_t comma = cells[7].find(',', s);
      r.fields.push_back(cells[7].substr(s, comma - s));
      if (comma == std::string::npos) break;
      s = comma + 1;
    }
    d.resources.push_back(r);
  }
  return true;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
    out.push_back(text.substr(start, at - start));
  out.push_back(text.substr(start));
  return out;
}

// The means array as numpy reads it, against its account in the descriptor and, when the
// package has one, the runs table: every run's every generation the same float32.
bool meansAgree(const std::string& pkg, std::string& said) {
  static const char* kScript = R"(
import csv, json, sys
import numpy as np
pkg = sys.argv[1]
d = json.load(open(pkg + "/datapackage.json", encoding="utf-8"))
means = [r for r in d["resources"] if r["format"] == "npy"]
assert len(means) == 1, "one means array"
account = means[0]["array"]
a = np.load(pkg + "/" + means[0]["path"], allow_pickle=False)
assert a.dtype == np.dtype("<f4") and a.flags["C_CONTIGUOUS"], a.dtype
assert list(a.shape) == account["shape"], (a.shape, account["shape"])
conditions = account["conditions"]
seeds = d["tavrin"]["seeds"]
assert account["seeds"] == seeds["ranges"]
assert a.shape[0] == len(conditions) * seeds["count"]
for c, condition in enumerate(conditions):
    block = a[c * seeds["count"]:(c + 1) * seeds["count"]]
    g = condition["generations"]
    assert np.all(np.isnan(block[:, g:])), "padding"
    assert np.all((block[:, :g] >= 0) & (block[:, :g] <= 1)), "fitness"
runs = [r for r in d["resources"] if r["path"].startswith("tavrin-runs-")]
if runs:
    rows = list(csv.DictReader(open(pkg + "/" + runs[0]["path"])))
    assert len(rows) == a.shape[0] * a.shape[1]
    for k, row in enumerate(rows):
        assert np.float32(float(row["mean_fitness"])) == a[k // a.shape[1], int(row["generation"])], k
print("agree")
)";
  said.clear();
  const bool ok =
      capture("/usr/bin/python3 -c " + shellWord(kScript) + " " + shellWord(pkg) + " 2>&1", said);
  return ok && said == "agree\n";
}

TEST(TavrinSimPackage, DescriptorNamesEachFileWithItsBytesHashAndColumns) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // besides datapackage.json, as the folder holds them
  };
  const Case cases[] = {
      {{"--percent", "0:90:45", "--seeds", "0:29", "--cut", "13"},
       {"tavrin-means-p0-90-45-cut13-seeds0-29.npy", "tavrin-plot-end-p0-90-45-cut13-seeds0-29.png",
        "tavrin-plot-end-p0-90-45-cut13-seeds0-29.svg", "tavrin-plot-p0-90-45-cut13-seeds0-29.png",
        "tavrin-plot-p0-90-45-cut13-seeds0-29.svg", "tavrin-summary-p0-90-45-cut13-seeds0-29.csv"}},
      {{"--percent", "50", "--replicates", "12", "--seed", "100", "--reach", "0.8", "--runs", "@r"},
       {"tavrin-means-p50-seeds100-111.npy", "tavrin-plot-end-p50-seeds100-111-reach0.8.png",
        "tavrin-plot-end-p50-seeds100-111-reach0.8.svg", "tavrin-plot-p50-seeds100-111.png",
        "tavrin-plot-p50-seeds100-111.svg", "tavrin-reach-p50-seeds100-111-reach0.8.csv",
        "tavrin-runs-p50-seeds100-111.csv", "tavrin-summary-p50-seeds100-111.csv"}},
      {{"--percent", "20,40", "--seeds", "3,9", "--mutation", "0,2", "--fitness", "value,ones"},
       {"tavrin-means-p20_40-mutation0_2-fitnessvalue_ones-seeds3_9.npy",
        "tavrin-plot-end-p20_40-mutation0_2-fitnessvalue_ones-seeds3_9.png",
        "tavrin-plot-end-p20_40-mutation0_2-fitnessvalue_ones-seeds3_9.svg",
        "tavrin-plot-p20_40-mutation0_2-fitnessvalue_ones-seeds3_9.png",
        "tavrin-plot-p20_40-mutation0_2-fitnessvalue_ones-seeds3_9.svg",
        "tavrin-summary-p20_40-mutation0_2-fitnessvalue_ones-seeds3_9.csv"}},
  };
  for (const Case& c : cases) {
    Folder folder;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "@r" ? folder / "runs.csv" : a);
    args.insert(args.end(), {"--quiet", "--package", folder / "pkg"});
    const Outcome outcome = run(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string pkg = folder / "pkg";
    std::vector<std::string> expected = c.files;
    expected.push_back("datapackage.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(pkg), expected);
    Descriptor d;
    ASSERT_TRUE(readDescriptor(pkg + "/datapackage.json", d));
    EXPECT_EQ(d.profile, "tabular-data-package");
    EXPECT_EQ(d.command.rfind("tavrin-sim --percent ", 0), 0u) << d.command;
    std::vector<std::string> named;
    for (const Resource& r : d.resources) {
      named.push_back(r.path);
      const std::string file = pkg + "/" + r.path;
      const std::string bytes = readWhole(file);
      EXPECT_EQ(r.bytes, (long long)bytes.size()) << r.path;
      EXPECT_EQ(r.hash, "sha256:" + sha256sum(file)) << r.path;
      const std::string ext = r.path.substr(r.path.rfind('.') + 1);
      EXPECT_EQ(r.format, ext);
      const std::map<std::string, std::string> media = {{"csv", "text/csv"},
                                                        {"svg", "image/svg+xml"},
                                                        {"png", "image/png"},
                                                        {"npy", "application/x-npy"}};
      EXPECT_EQ(r.mediatype, media.at(ext)) << r.path;
      EXPECT_EQ(r.encoding, ext == "png" || ext == "npy" ? "-" : "utf-8") << r.path;
      if (ext == "csv") {
        EXPECT_EQ(r.fields, split(firstLine(bytes), ',')) << r.path;
        EXPECT_TRUE(r.fieldsDescribed) << r.path;
      } else {
        EXPECT_TRUE(r.fields.empty()) << r.path;
      }
      // stdout holds the summary, and after it the reach table when that has no file.
      if (r.path.starts_with("tavrin-summary-")) {
        EXPECT_TRUE(outcome.out.substr(0, bytes.size()) == bytes);
      }
      if (r.path.starts_with("tavrin-runs-")) {
        EXPECT_TRUE(bytes == readWhole(folder / "runs.csv"));
      }
      if (ext == "npy") {
        std::string said;
        EXPECT_TRUE(meansAgree(pkg, said)) << said;
      }
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, c.files);
  }
}

sweep::Condition withSetting(int16_t percent, sweep::ModelSetting s, int32_t value) {
  sweep::Grid grid{{percent}, {{s, {value}}}};
  return sweep::conditionsOf(grid).front();
}

TEST(PackageNames, AreMadeFromWhatDiffersFromTheRule) {
  using S = sweep::ModelSetting;
  std::vector<uint16_t> seeds1000(1000);
  for (std::size_t i = 0; i < seeds1000.size(); ++i) seeds1000[i] = uint16_t(i);
  std::vector<sweep::Condition> decades;
  for (int16_t p = 0; p <= 90; p += 10) decades.push_back(withSetting(p, S::Cut, 13));
  struct Case {
    std::vector<sweep::Condition> conditions;
    std::vector<uint16_t> seeds;
    std::optional<double> reach;
    const char* kind;
    const char* extension;
    const char* name;
  };
  const Case cases[] = {
      {decades, seeds1000, {}, "summary", "csv", "tavrin-summary-p0-90-10-cut13-seeds0-999.csv"},
      {decades, seeds1000, 0.9, "reach", "csv",
       "tavrin-reach-p0-90-10-cut13-seeds0-999-reach0.9.csv"},
      {decades, seeds1000, 0.9, "plot", "svg", "tavrin-plot-p0-90-10-cut13-seeds0-999.svg"},
      // Plot's own settings for a percentage are no difference, even when given.
      {{sweep::plotCondition(50)}, {7}, {}, "summary", "csv", "tavrin-summary-p50-seeds7.csv"},
      {{withSetting(50, S::Sexual, 50)}, {7}, {}, "runs", "csv", "tavrin-runs-p50-seeds7.csv"},
      // A cut given is named even when it is the percentage's own.
      {{withSetting(10, S::Cut, 5)},
       {1, 2},
       {},
       "summary",
       "csv",
       "tavrin-summary-p10-cut5-seeds1-2.csv"},
      {{withSetting(5, S::Sexual, -3), withSetting(7, S::Sexual, -3)},
       {3, 1000, 1001, 1002, 60000},
       0.75,
       "plot-end",
       "png",
       "tavrin-plot-end-p5_7-sexualm3-seeds3_1000-1002_60000-reach0.75.png"},
      {{withSetting(0, S::Mutation, 0), withSetting(0, S::Mutation, 4),
        withSetting(0, S::Mutation, 8), withSetting(0, S::Mutation, 9)},
       {65535},
       {},
       "summary",
       "csv",
       "tavrin-summary-p0-mutation0-8-4_9-seeds65535.csv"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sweep::fileName(c.kind, c.conditions, c.seeds, c.reach, c.extension), c.name);
}

// The option fuzzer's slowest input, --generations 107:17417: a grid of as many values of a
// setting as the options allow is named, and its command recorded, as its one range.
TEST(PackageNames, AGridOfEveryGenerationCountIsNamedByItsRange) {
  using S = sweep::ModelSetting;
  std::vector<sweep::Condition> conditions;
  for (int g = 1; g <= 100000; ++g) conditions.push_back(withSetting(0, S::Generations, g));
  const std::vector<uint16_t> seeds{0, 1};
  EXPECT_EQ(sweep::fileName("summary", conditions, seeds, {}, "csv"),
            "tavrin-summary-p0-generations1-100000-seeds0-1.csv");
  EXPECT_EQ(sweep::commandOf(conditions, seeds, {}),
            "tavrin-sim --percent 0 --generations 1:100000 --seeds 0:1");
}

// Counts in the words of headings and pictures are grouped by thousands, as the class page
// writes its own: "1,000 seeds" beside "1,000 runs", never "1000".
TEST(PackageNames, CountsInWordsAreGroupedByThousands) {
  const std::pair<std::size_t, const char*> counts[] = {
      {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1,000"}, {65536, "65,536"}, {2097152, "2,097,152"}};
  for (const auto& [n, text] : counts) EXPECT_EQ(sweep::countText(n), text);
  std::vector<uint16_t> seeds(1000);
  for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = uint16_t(i);
  EXPECT_EQ(sweep::settingsText({{sweep::plotCondition(0)}}, seeds, {}),
            "sexual % 0, 1,000 seeds 0:999");
}

// What every run of a sweep shares and the program's rule would not give is named under the
// legend of both pictures, a setting a line; a setting that varies is in each legend entry
// instead, and a sweep as the program runs it shows no such block.
TEST(PackageNames, HeldSettingsAreShownUnderBothLegends) {
  using S = sweep::ModelSetting;
  sweep::Grid listedCut{{0, 50}, {{S::Cut, {3, 10}}, {S::Fitness, {1}}}};
  sweep::Grid held{{0, 50}, {{S::Cut, {3}}, {S::Fitness, {1}}, {S::Mutation, {2}}}};
  struct Case {
    std::vector<sweep::Condition> conditions;
    std::vector<std::string> held;
  };
  const Case cases[] = {
      {{sweep::plotCondition(0), sweep::plotCondition(50)}, {}},
      // Plot's own values given are no difference; a cut given is one.
      {{withSetting(50, S::Sexual, 50)}, {}},
      {{withSetting(50, S::Cut, 13)}, {"cut 13"}},
      {sweep::conditionsOf(listedCut), {"fitness ones"}},
      {sweep::conditionsOf(held), {"cut 3", "mutation 2", "fitness ones"}},
      // A sexual share that differs from P for some percentages only is still held.
      {{withSetting(0, S::Sexual, 50), withSetting(50, S::Sexual, 50)}, {"sexual 50"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sweep::heldSettings(c.conditions), c.held);
    sweep::PlotData plot;
    sweep::EndData end;
    for (const sweep::Condition& condition : c.conditions) {
      sweep::PlotCurve curve(condition.generations());
      curve.percent = condition.percent;
      curve.legend = sweep::legendOf(condition);
      plot.curves.push_back(curve);
      end.points.push_back(sweep::endPointOf(condition, curve, 1, std::nullopt));
    }
    const std::vector<uint16_t> seeds{0, 1};
    sweep::describePictures(plot, end, c.conditions, seeds, {});
    for (const std::string& svg :
         {sweep::renderSvg(sweep::layOutPlot(plot)), sweep::renderSvg(sweep::layOutEndPlot(end))}) {
      EXPECT_EQ(svg.find(">All runs:</text>") != std::string::npos, !c.held.empty()) << svg;
      for (const std::string& setting : c.held)
        EXPECT_NE(svg.find(">" + setting + "</text>"), std::string::npos) << setting;
    }
  }
}

// The picture against the percentage, read back: each marker's centre and error bar in the
// scale its axes' labels give, against the summary's last rows.
TEST(TavrinSimPackage, EndPictureShowsTheSummarysLastGeneration) {
  Folder folder;
  const Outcome outcome =
      run({"--percent", "0,30,99", "--seeds", "0:39", "--quiet", "--plot-end", folder / "end.svg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::map<int, std::vector<double>> last;  // percent → mean, ci95_low, ci95_high
  for (const std::string& line : split(outcome.out, '\n')) {
    const std::vector<std::string> f = split(line, ',');
    if (f.size() == 12 && f[1] == "69")
      last[std::stoi(f[0])] = {std::stod(f[3]), std::stod(f[5]), std::stod(f[6])};
  }
  ASSERT_EQ(last.size(), 3u);

  const std::string svg = readWhole(folder / "end.svg");
  xmlDoc* doc = xmlReadMemory(svg.data(), int(svg.size()), "end.svg", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  auto pointsOf = [](xmlNode* node) {
    xmlChar* text = xmlGetProp(node, BAD_CAST "points");
    std::vector<std::pair<double, double>> out;
    std::istringstream in(text ? reinterpret_cast<const char*>(text) : "");
    for (std::string pair; in >> pair;) {
      const std::size_t comma = pair.find(',');
      out.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    xmlFree(text);
    return out;
  };
  std::vector<std::pair<double, double>> frame, markers, ticks;
  std::vector<std::vector<std::pair<double, double>>> bars;
  struct Text {
    double x, y;
    std::string anchor, text;
  };
  std::vector<Text> texts;
  for (xmlNode* n = xmlDocGetRootElement(doc)->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(n->name);
    if (name == "text") {
      auto attribute = [&](const char* a) {
        xmlChar* v = xmlGetProp(n, BAD_CAST a);
        std::string out = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return out;
      };
      xmlChar* content = xmlNodeGetContent(n);
      texts.push_back({std::stod(attribute("x")), std::stod(attribute("y")),
                       attribute("text-anchor"), reinterpret_cast<const char*>(content)});
      xmlFree(content);
      continue;
    }
    const auto p = pointsOf(n);
    if (name == "polyline" && p.size() == 2 && p[0].second == p[1].second &&
        p[1].first - p[0].first == 8)
      ticks.push_back(p[1]);
    if (name == "polyline" && p.size() == 3 && frame.empty()) frame = p;  // the axes' corner
    if (name == "polygon" && p.size() == 4)
      markers.emplace_back((p[0].first + p[2].first) / 2, (p[0].second + p[2].second) / 2);
    if (name == "polyline" && p.size() == 2 && p[0].first == p[1].first) bars.push_back(p);
  }
  xmlFreeDoc(doc);
  ASSERT_EQ(frame.size(), 3u);
  const double left = frame[1].first, bottom = frame[1].second, right = frame[2].first;
  // The upper panel's value labels, each at the tick just above its baseline: the lowest
  // and the highest give the scale.
  std::vector<std::pair<double, double>> scale;  // tick's y, value
  for (const Text& t : texts) {
    if (t.anchor != "end" || t.y > bottom + 20) continue;
    const auto tick = std::min_element(ticks.begin(), ticks.end(), [&](auto a, auto b) {
      return std::abs(a.second - t.y) < std::abs(b.second - t.y);
    });
    ASSERT_NE(tick, ticks.end());
    scale.emplace_back(tick->second, std::stod(t.text));
  }
  ASSERT_GE(scale.size(), 2u);
  std::sort(scale.begin(), scale.end());
  const double yTop = scale.front().first, vTop = scale.front().second;
  const double perPixel =
      (scale.front().second - scale.back().second) / (scale.back().first - scale.front().first);
  const auto valueAt = [&](double y) { return vTop + (yTop - y) * perPixel; };
  ASSERT_EQ(markers.size(), 3u);
  const double px = 0.006;  // the SVG's coordinates are written to two decimals
  for (const auto& marker : markers) {
    const double x = marker.first, y = marker.second;
    const double percent = (x - left) / (right - left) * 100;
    const auto row = last.find(int(std::lround(percent)));
    ASSERT_NE(row, last.end()) << percent;
    EXPECT_NEAR(percent, row->first, px / (right - left) * 100);
    EXPECT_NEAR(valueAt(y), row->second[0], px * perPixel) << row->first;
    // Its error bar: the vertical line through the marker from ci95_low to ci95_high.
    const auto bar = std::find_if(bars.begin(), bars.end(), [&](const auto& b) {
      return std::abs(b[0].first - x) < px && std::min(b[0].second, b[1].second) < y &&
             std::max(b[0].second, b[1].second) > y;
    });
    ASSERT_NE(bar, bars.end()) << row->first;
    const double low = valueAt(std::max((*bar)[0].second, (*bar)[1].second)),
                 high = valueAt(std::min((*bar)[0].second, (*bar)[1].second));
    EXPECT_NEAR(low, row->second[1], px * perPixel) << row->first;
    EXPECT_NEAR(high, row->second[2], px * perPixel) << row->first;
  }
}

// Ended at random moments, by a signal it catches or by one it cannot: a package folder is
// there whole, with every file its descriptor names, or not at all; and a caught signal
// leaves no hidden folder behind.
TEST(TavrinSimPackage, EndedAtAnyMomentLeavesAWholePackageOrNone) {
  const std::vector<std::string> sweep = {"--percent", "0:99:11", "--seeds",   "0:299", "--reach",
                                          "0.9",       "--quiet", "--threads", "2"};
  // How long a whole run takes here, to spread the moments over it.
  Folder timing;
  std::vector<std::string> args = sweep;
  args.insert(args.end(), {"--runs", timing / "runs.csv", "--package", timing / "pkg"});
  const auto started = std::chrono::steady_clock::now();
  const Outcome whole = run(args);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto duration = std::chrono::steady_clock::now() - started;
  std::mt19937 random(std::random_device{}());
  int complete = 0, none = 0;
  for (int trial = 0; trial < 16; ++trial) {
    const int signal = trial % 2 ? SIGKILL : SIGTERM;
    Folder folder;
    args = sweep;
    args.insert(args.end(), {"--runs", folder / "runs.csv", "--package", folder / "pkg"});
    const auto moment = std::chrono::duration_cast<std::chrono::microseconds>(
        duration * std::uniform_real_distribution<double>(0, 1.5)(random));
    const tool_process::Child child = tool_process::start(args);
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(moment);  // the moment of the interruption is the point here
    kill(child.pid, signal);
    const Outcome outcome = tool_process::finish(child);
    const std::string shown = "trial " + std::to_string(trial) + " signal " +
                              std::to_string(signal) + " after " + std::to_string(moment.count()) +
                              " us: " + outcome.err;
    if (!std::filesystem::exists(folder / "pkg")) {
      ++none;
      // The whole outputs may be there; no hidden folder or temporary file.
      if (signal == SIGTERM && outcome.signal == SIGTERM) {
        for (const std::string& name : folder.names()) EXPECT_NE(name[0], '.') << shown << name;
      }
      continue;
    }
    ++complete;
    Descriptor d;
    ASSERT_TRUE(readDescriptor(folder / "pkg/datapackage.json", d)) << shown;
    EXPECT_EQ(d.resources.size(), 8u) << shown;
    for (const Resource& r : d.resources) {
      const std::string file = folder / ("pkg/" + r.path);
      EXPECT_EQ(r.bytes, (long long)readWhole(file).size()) << shown << r.path;
      EXPECT_EQ(r.hash, "sha256:" + sha256sum(file)) << shown << r.path;
    }
  }
  EXPECT_EQ(complete + none, 16);
  std::printf("of 16 runs ended at random moments, %d left a whole package and %d none\n", complete,
              none);
}

// A caught signal while the package's hidden folder exists removes it and what is in it.
TEST(TavrinSimPackage, CaughtSignalRemovesTheHiddenFolder) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Folder folder;
    const tool_process::Child child =
        tool_process::start({"--percent", "0:99", "--seeds", "all", "--runs", folder / "runs.csv",
                             "--package", folder / "pkg", "--quiet", "--threads", "2"});
    ASSERT_GT(child.pid, 0);
    // Under way once the hidden folder and the runs table's temporary files exist.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto hidden = [&] {
      for (const std::string& name : folder.names())
        if (name.starts_with(".pkg.partial-")) return folder / name;
      return std::string();
    };
    while ((hidden().empty() || namesIn(hidden()).empty()) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(hidden().empty()) << "the package never started its folder";
    kill(child.pid, signal);
    const Outcome outcome = tool_process::finish(child);
    EXPECT_EQ(outcome.signal, signal) << outcome.err;
    EXPECT_TRUE(folder.names().empty()) << "left " << folder.names().front();
  }
}

}  // namespace
