// Designs: the CSV's fields, each value checked by its option, the refusals as a table, and
// a design with a grid's conditions being that grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sweep/design.h"

namespace {

// Checks how CSV text becomes a list of run conditions. readDesign takes the table and a grid of
// settings that are fixed for every row, and gives back either a design or an empty result with
// its reason in error. The tests cover a round trip from a grid, the field syntax, the wording of
// each refusal and the values filled in for empty cells. This helper builds the fixed grid with no
// percentages, since those must come from the rows.
sweep::Grid fixedOf(std::vector<sweep::Grid::Axis> axes) { return {{}, std::move(axes)}; }

TEST(Design, AGridsConditionsInItsOrderAreTheGrid) {
  // Two percentages, cuts, populations and fitness kinds with one gene count make 2 x 2 x 2 x 1 x
  // 2 = 16 conditions.
  sweep::Grid grid{{0, 50},
                   {{sweep::ModelSetting::Cut, {4, 12}},
                    {sweep::ModelSetting::Population, {30, 60}},
                    {sweep::ModelSetting::Genes, {40}},
                    {sweep::ModelSetting::Fitness, {0, 1}}}};
  const std::vector<sweep::Condition> expected = sweep::conditionsOf(grid);
  // The table a package keeps, read back beside the one value every row shares.
  const std::string table = sweep::designTable(expected);
  // Genes has a single value, so it gets no column and must be handed back as a fixed setting when
  // the table is read.
  EXPECT_EQ(table.substr(0, table.find('\n')), "percent,cut,population,fitness");
  std::string error;
  const auto design =
      sweep::readDesign(table, fixedOf({{sweep::ModelSetting::Genes, {40}}}), error);
  ASSERT_TRUE(design) << error;
  // Stops the test on a mismatch, because the loop indexes both lists by the expected size.
  ASSERT_EQ(design->conditions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(design->conditions[i].percent, expected[i].percent) << i;
    // Order matters as well as content: row i must be the grid's condition i.
    EXPECT_EQ(design->conditions[i].model, expected[i].model) << i;
    EXPECT_EQ(design->conditions[i].cutGiven, expected[i].cutGiven) << i;
    EXPECT_EQ(design->conditions[i].columns, expected[i].columns) << i;
  }
  // Without a seeds column the design leaves the seeds unset, which differs from an empty list.
  EXPECT_FALSE(design->seeds);
}

TEST(Design, FieldsAsRfc4180WritesThem) {
  // A byte-order mark, CRLF lines, quoted fields with commas and doubled quotes' absence,
  // columns in any order, a missing final newline; cut follows the percentage unless given.
  const std::string csv =
      "\xEF\xBB\xBFseeds,population,percent\r\n\"0,2,4\",50,10\r\n\"0,2,4\",\"80\",95";
  std::string error;
  const auto design = sweep::readDesign(csv, {}, error);
  ASSERT_TRUE(design) << error;
  // Columns keep the order of the header, and the byte-order mark must not stick to the first
  // name.
  EXPECT_EQ(design->columns, (std::vector<std::string>{"seeds", "population", "percent"}));
  // The quoted commas stay within one cell, which then lists three seeds shared by both rows.
  EXPECT_EQ(*design->seeds, (std::vector<uint16_t>{0, 2, 4}));
  ASSERT_EQ(design->conditions.size(), 2u);
  EXPECT_EQ(design->conditions[1].percent, 95);
  EXPECT_EQ(design->conditions[1].model.population, 80);
  // With no cut column, the cut comes from the percentage: 3 + 95 / 5 = 22.
  EXPECT_EQ(design->conditions[1].model.cut, 3 + 95 / 5);
  EXPECT_EQ(design->conditions[1].model.sexual, 95);
  EXPECT_FALSE(design->conditions[1].cutGiven);
  // One bit per setting that has a column; percent and seeds set none.
  EXPECT_EQ(design->conditions[0].columns, 1u << int(sweep::ModelSetting::Population));
}

TEST(Design, RefusalsNameTheRowAndTheOption) {
  const struct {
    const char* csv;
    // Settings given beside the table; they may not repeat one of its columns or hold more than
    // one value.
    std::vector<sweep::Grid::Axis> fixed;
    const char* error;
  } cases[] = {
      {"", {}, "the design is empty: it needs a header (percent and other columns) and rows"},
      {"percent\n", {}, "the design has a header but no rows"},
      {"cut\n5\n", {}, "the design has no percent column: each row needs its percentage"},
      {"percent,size\n5,1\n",
       {},
       "the design has a column 'size'; its columns may be percent, cut, mutation, sexual, "
       "population, genes, generations, fitness, crossover and seeds"},
      {"percent,percent\n5,6\n", {}, "the design has two columns 'percent'"},
      {"percent\n120\n", {}, "design row 1: --percent must lie between 0 and 99, not '120'"},
      {"percent\n5\n\n", {}, "design row 2 is empty"},
      {"percent,cut\n5\n", {}, "design row 1 has 1 fields, not the 2 of the header"},
      {"percent\n\"5,6\"\n", {}, "design row 1: percent takes one value in a design, not '5,6'"},
      {"percent\n\"5\n", {}, "the design's line 2 has a quote that is not closed or text beside "
                             "a quoted field"},
      {"percent\n5\"x\"\n", {}, "the design's line 2 has a quote that is not closed or text "
                                "beside a quoted field"},
      {"percent,fitness\n5,best\n",
       {},
       "design row 1: --fitness needs value or ones, or several joined by commas, not 'best'"},
      {"percent,cut,population\n5,10,10\n",
       {},
       "design row 1: --cut 10 leaves no parent in a population of 10 (the cut must lie below "
       "it) at --percent 5"},
      {"percent,seeds\n5,0:9\n6,0:8\n",
       {},
       "design row 2 has other seeds than row 1: every row of a design runs the same seeds"},
      {"percent,genes\n5,10\n6,10\n5,10\n", {}, "design row 3 is the condition of row 1 again"},
      {"percent,cut\n5,4\n",
       {{sweep::ModelSetting::Cut, {4}}},
       "--cut is given beside the design, which has it as a column; give it once"},
      {"percent\n5\n",
       {{sweep::ModelSetting::Genes, {4, 5}}},
       "--genes takes one value beside a design; a design's rows list the conditions"},
  };
  for (const auto& c : cases) {
    // Declared afresh for each case, so a message left by an earlier one can't satisfy the
    // comparison.
    std::string error;
    EXPECT_FALSE(sweep::readDesign(c.csv, fixedOf(c.fixed), error)) << c.csv;
    // The whole text is compared, so rewording a message or adding a column name to the list means
    // changing this table.
    EXPECT_EQ(error, c.error) << c.csv;
  }
}

TEST(Design, AnEmptyCellFollowsTheRuleAndRowsAlikeInRunsAreOne) {
  std::string error;
  const auto design = sweep::readDesign("percent,cut\n10,\n20,9\n", {}, error);
  ASSERT_TRUE(design) << error;
  // The empty cell falls back to the percentage's own cut, 3 + 10 / 5 = 5.
  EXPECT_EQ(design->conditions[0].model.cut, 3 + 10 / 5);
  // The flag records whether the cell held a value, so a derived cut can be told from one that was
  // written down.
  EXPECT_FALSE(design->conditions[0].cutGiven);
  EXPECT_TRUE(design->conditions[1].cutGiven);
  // Percentage 10's own cut is 5: a row giving 5 runs what a row without a cut runs.
  EXPECT_FALSE(sweep::readDesign("percent,cut\n10,\n10,5\n", {}, error));
  // Rows are compared by the values they run with, so the empty cell and the written 5 count as
  // the same condition.
  EXPECT_EQ(error, "design row 2 is the condition of row 1 again");
}

}  // namespace
