// Truncation selection: the next generation's genes, bred from the ranked population.
#pragma once

#include <cstdint>

// Breeds 100 children from the ranked Population (RankPopulation must just have run) and
// replaces every individual's genes with them; fitness fields are left as they are.
// SelectionCut: how many of the lowest-ranked individuals may not be parents (0..99; a
// value outside is taken as the nearest of those, so a parent always lies in the table).
// mutationPercent: chance that a child's gene flips; sexualPercent: chance that a child
// has two parents joined between genes 11 and 12. Both are compared as signed values:
// 0 or less never, 100 or more always.
void BreedNextGeneration(int16_t SelectionCut, int16_t mutationPercent, int16_t sexualPercent);
