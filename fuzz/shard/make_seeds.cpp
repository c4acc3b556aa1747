// Writes the shard fuzzer's seeds: the descriptors of shards the sweep library writes, of
// sweeps of one and of several conditions, split in one and in several parts.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sweep/shard.h"

namespace {

class Rows : public sweep::PartOutput {
 public:
  explicit Rows(sweep::ShardWriter& writer) : writer_(writer) {}
  bool rows(std::size_t, const sweep::Condition& c, std::span<const float> series) override {
    return writer_.rows(c, series);
  }
  void progress(std::size_t, std::size_t) override {}

 private:
  sweep::ShardWriter& writer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;  // the seeds' folder, and a folder for the shards' packages
  const std::string seeds = argv[1], work = argv[2];
  struct Case {
    std::vector<int16_t> percents;
    std::vector<int32_t> generations;
    uint16_t seeds;
    sweep::Shard shard;
  };
  const Case cases[] = {{{50}, {}, 1, {0, 1}},
                        {{0, 50, 99}, {30, 70}, 20, {1, 4}},
                        {{0, 99}, {}, 10, {19, 20}}};
  int n = 0;
  for (const Case& c : cases) {
    sweep::Grid grid;
    grid.percents = c.percents;
    grid.axes.push_back({sweep::ModelSetting::Generations, c.generations});
    sweep::Request request;
    request.conditions = sweep::conditionsOf(grid);
    for (uint16_t s = 0; s < c.seeds; ++s) request.seeds.push_back(s);
    request.threads = 1;
    sweep::ShardWriter writer(request.conditions, request.seeds, 0.5, c.shard);
    const std::string place = work + "/shard" + std::to_string(n);
    std::string error;
    Rows rows(writer);
    if (!writer.open(place, error) || !sweep::runPart(request, writer.runs(), rows) ||
        !writer.finish({"tavrin-sim", "0", "seed"}, sweep::Json::object(), error))
      return 1;
    std::ifstream in(place + "/datapackage.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream(seeds + "/seed" + std::to_string(n++), std::ios::binary) << text.str();
  }
  return 0;
}
