// The example table shipped with the program reads as the table it claims to
// be, and our own writer gives it back unchanged.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/io/table.h"
#include "core/numtext.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

const std::string kIris = TESSAVO_TEST_DATA_DIR "/../../examples/iris.tvt";

TEST(ExampleTables, IrisIs150FlowersWithFourMeasurementsAndTheirSpecies) {
  TEDataSet t;
  t.LoadFromFile(kIris, tkTableFile);
  EXPECT_EQ(t.Name, "iris.tvt");
  ASSERT_EQ(t.FieldCount, 5);
  ASSERT_EQ(t.RowCount, 150);
  EXPECT_EQ(t.FieldNames, (TArray1S{"SepalLength", "SepalWidth", "PetalLength", "PetalWidth", "Species"}));
  EXPECT_EQ(t.FieldTypes, (TArray1T{ftFloat, ftFloat, ftFloat, ftFloat, ftString}));
  EXPECT_EQ(t.Cells[0], (TArray1S{"5.1", "3.5", "1.4", "0.2", "setosa"}));
  EXPECT_EQ(t.Cells[149], (TArray1S{"5.9", "3.0", "5.1", "1.8", "virginica"}));
  // Fisher's published column sums (in tenths, so they compare exactly) and
  // fifty flowers of each species.
  long long sums[4] = {0, 0, 0, 0};
  std::map<std::string, int> species;
  for (std::size_t r = 0; r < 150; ++r) {
    for (std::size_t f = 0; f < 4; ++f) sums[f] += static_cast<long long>(ParseDouble(std::string(t.Cells[r][f])).value() * 10 + 0.5);
    ++species[std::string(t.Cells[r][4])];
  }
  EXPECT_EQ(sums[0], 8765);
  EXPECT_EQ(sums[1], 4586);
  EXPECT_EQ(sums[2], 5637);
  EXPECT_EQ(sums[3], 1799);
  EXPECT_EQ(species, (std::map<std::string, int>{{"setosa", 50}, {"versicolor", 50}, {"virginica", 50}}));

  TempDir dir;
  t.SaveToFile(dir.File("iris.tvt"));
  TEDataSet back;
  back.LoadFromFile(dir.File("iris.tvt"), tkTableFile);
  EXPECT_EQ(back.FieldNames, t.FieldNames);
  EXPECT_EQ(back.FieldTypes, t.FieldTypes);
  // Text cells come back right-aligned in their column, as table files
  // hold them; numbers come back as they were.
  for (std::size_t r = 0; r < 150; ++r) {
    for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(back.Cells[r][f], t.Cells[r][f]) << r << " " << f;
    const std::string species(t.Cells[r][4]);
    EXPECT_EQ(back.Cells[r][4], std::string(10 - species.size(), ' ') + species) << r;
  }
}

}  // namespace
}  // namespace tessavo
