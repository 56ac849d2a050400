// Objects files: the three line forms, skipped lines, failures that add
// nothing, and the written text reading back to the same objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/scene/scene.h"
#include "../datasetfixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

struct ObjectRow {
  std::string Name;
  int Kind;
  TArray2D Geometry;
  TColor Color;
  int Texture;
  bool operator==(const ObjectRow&) const = default;
};

// Prints a row so that a failed EXPECT_EQ on row vectors shows names, colours and geometry instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const ObjectRow& o) {
  os << o.Name << " kind " << o.Kind << " colour " << o.Color << " texture " << o.Texture << " geometry";
  for (const auto& row : o.Geometry) {
    os << " [";
    for (double x : row) os << " " << x;
    os << " ]";
  }
  return os;
}

// Copies the data set's objects in their stored order, so comparing against an expected vector
// checks both content and order; a cylinder's geometry is its two ends and then its two radii.
std::vector<ObjectRow> Rows(const TData& d) {
  std::vector<ObjectRow> rows;
  for (const auto& o : d.Objects) rows.push_back({o->Name, o->Kind, o->Geometry, o->Color, o->TextureIndex});
  return rows;
}

TEST(ObjectsFile, ReadsSpheresCylindersAndConnectionsOfTwoFields) {
  TempDir dir;
  DataSetFixture fx;  // two fields
  // Lines with too few numbers, a connection to an unknown name, unknown kinds and plain text are
  // skipped without error. A sixth number after a sphere's colour is its texture. Colours pack red
  // in the low byte: "10 20 30" becomes 30*65536 + 20*256 + 10 = 0x1E140A.
  const std::string text =
      "S1 sphere 1 2 0.1 255 0 0\r\n"
      "S2 SPHERE -1 2.5e1 0.2 0 128 1 3\r\n"
      "cut sphere 1 2 0.1\r\n"
      "C CYLINDER CONNECT S1 S2 0.05 0.05 0 0 255\r\n"
      "C2 cylinder connect S1 nowhere 0.05 0.05 0 0 255\r\n"
      "K Cylinder 0 0 1 1 0.5 0.25 10 20 30\r\n"
      "a line about nothing\r\n"
      "X CUBE 1 2 3 SPHERE\r\n"
      "S1 sphere 7 8 1 1 1 1\n"
      "last CYLINDER CONNECT S1 K 1 2 3 4 5";  // no line end
  fx.Data->LoadObjects(dir.Write("o.tvo", text));
  // A connection takes the first geometry row of each named object: "last" joins the later S1 at
  // (7, 8) with K's first end (0, 0).
  const std::vector<ObjectRow> expected = {
      {"S1", 0, {{1, 2}, {0.1}}, 0x0000FF, -1},
      {"S2", 0, {{-1, 25}, {0.2}}, 0x018000, 3},
      {"C", 1, {{1, 2}, {-1, 25}, {0.05}, {0.05}}, 0xFF0000, -1},
      {"K", 1, {{0, 0}, {1, 1}, {0.5}, {0.25}}, 0x1E140A, -1},
      {"S1", 0, {{7, 8}, {1}}, 0x010101, -1},
      {"last", 1, {{7, 8}, {0, 0}, {1}, {2}}, 0x050403, -1},
  };
  EXPECT_EQ(Rows(*fx.Data), expected);
  // With two objects named S1, the lookup gives index 4, the later one.
  EXPECT_EQ(fx.Data->IndexOfObject("S1"), 4);
}

TEST(ObjectsFile, AConnectionMayNameObjectsOfAnEarlierLoad) {
  TempDir dir;
  DataSetFixture fx;
  fx.Data->LoadObjects(dir.Write("a.tvo", "A sphere 0 0 1 0 0 0\r\n"));
  // Names in a connection are looked up among all objects of the data set, including those added
  // by the earlier load.
  fx.Data->LoadObjects(dir.Write("b.tvo", "B sphere 3 4 1 0 0 0\r\nAB CYLINDER CONNECT A B 1 1 9 9 9\r\n"));
  ASSERT_EQ(fx.Data->Objects.size(), 3u);
  EXPECT_EQ(fx.Data->Objects[2]->Geometry, (TArray2D{{0, 0}, {3, 4}, {1}, {1}}));
}

TEST(ObjectsFile, ABadNumberFailsAndAddsNothingOfTheFile) {
  TempDir dir;
  DataSetFixture fx;
  fx.Data->LoadObjects(dir.Write("a.tvo", "A sphere 0 0 1 0 0 0\r\n"));
  const std::vector<ObjectRow> before = Rows(*fx.Data);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"B sphere 1 2 3 4 5 6\r\nC sphere 1 x 1 0 0 0\r\n", "line 2: \"x\" is no number"},
      {"C sphere 1 2 1 0 256 0\r\n", "256 lies outside 0..255"},
      {"C sphere 1 2 1 0 -1 0\r\n", "-1 lies outside"},
      {"C sphere 1 2 1 0 1.5 0\r\n", "\"1.5\" is no whole number"},
      {"C sphere 1 2 1 0 0 0 tex\r\n", "\"tex\""},
      {"C CYLINDER 1 2 3 4 5 6 7 8 nan\r\n", "\"nan\""},
      {"C CYLINDER CONNECT A A r 1 0 0 0\r\n", "\"r\""},
  };
  // Each bad file must throw a TessavoError whose text holds the given fragment, and must leave
  // the list as it was, even when its earlier lines were valid (the first case).
  for (const auto& [text, message] : cases) {
    try {
      fx.Data->LoadObjects(dir.Write("bad.tvo", text));
      ADD_FAILURE() << text;
    } catch (const TessavoError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    EXPECT_EQ(Rows(*fx.Data), before) << text;
  }
  EXPECT_THROW(fx.Data->LoadObjects(dir.File("absent.tvo")), TessavoError);
}

TEST(ObjectsFile, WritesLinesThatReadBackToTheSameObjects) {
  TempDir dir;
  DataSetFixture fx;
  TData& d = *fx.Data;
  d.Objects.push_back(std::make_unique<TAddObjectSphere>("S1", TArray1D{1, 2}, 0.1, 0x0000FF));
  d.Objects.push_back(std::make_unique<TAddObjectSphere>("tiny", TArray1D{1e-6, -1.5e20}, 0.125, 0x030201));
  d.Objects.push_back(
      std::make_unique<TAddObjectCylinder>("C", TArray1D{1, 2}, TArray1D{0.3, -4}, 0.05, 0.5, 0xFF0000));
  // The texture index is not written, so the objects read back get -1 there.
  d.Objects[1]->TextureIndex = 2;  // not written
  d.SaveObjects(dir.File("o.tvo"));
  // Numbers come out in short form with an uppercase exponent, and colours as three bytes low
  // first: 0x030201 gives "1 2 3".
  EXPECT_EQ(ReadFileBytes(dir.File("o.tvo")),
            "S1 sphere 1 2 0.1 255 0 0\r\n"
            "tiny sphere 1E-6 -1.5E20 0.125 1 2 3\r\n"
            "C CYLINDER 1 2 0.3 -4 0.05 0.5 0 0 255\r\n");
  DataSetFixture back;
  back.Data->LoadObjects(dir.File("o.tvo"));
  std::vector<ObjectRow> expected = Rows(d);
  expected[1].Texture = -1;
  EXPECT_EQ(Rows(*back.Data), expected);
  back.Data->SaveObjects(dir.File("again.tvo"));
  // Saving what was read gives the same bytes, so a second round trip changes nothing.
  EXPECT_EQ(ReadFileBytes(dir.File("again.tvo")), ReadFileBytes(dir.File("o.tvo")));
}

TEST(ObjectsFile, NamesAreWrittenAsOneWord) {
  TempDir dir;
  DataSetFixture fx;
  fx.Data->Objects.push_back(std::make_unique<TAddObjectSphere>("two words", TArray1D{1, 2}, 1, 0));
  fx.Data->Objects.push_back(std::make_unique<TAddObjectSphere>("", TArray1D{1, 2}, 1, 0));
  fx.Data->SaveObjects(dir.File("o.tvo"));
  // Spaces in a name become underscores and an empty name becomes "_", so each name reads back as
  // one word.
  EXPECT_EQ(ReadFileBytes(dir.File("o.tvo")), "two_words sphere 1 2 1 0 0 0\r\n_ sphere 1 2 1 0 0 0\r\n");
  DataSetFixture back;
  back.Data->LoadObjects(dir.File("o.tvo"));
  EXPECT_EQ(back.Data->Objects.size(), 2u);
}

}  // namespace
}  // namespace tessavo
