/*
 * Checks that GetCurrentObjects fills the global Cur pointers by walking down from the global
 * Project through its current indices: the script, then its table and data set, then the data
 * set's map. It also checks that RememberCurrentObjects copies only present objects into the Prev
 * references. Each fixture test gets a fresh Project, and TearDown deletes it and refreshes so no
 * Cur pointer outlives it. The last test shows that a TObjectRef does not take a new object for
 * the old one at the same address.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"

namespace tessavo {
namespace {

// Returns a table with only its name set; AddTable takes it over.
std::unique_ptr<TEDataSet> Table(const std::string& name) {
  auto t = std::make_unique<TEDataSet>();
  t->Name = name;
  return t;
}

class ContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    Project = new TProject;
  }
  void TearDown() override {
    delete Project;
    Project = nullptr;
    // With no project the refresh clears every Cur link, so the next test starts from nulls.
    GetCurrentObjects();
  }
};

TEST_F(ContextTest, NoProjectLeavesEveryLinkEmpty) {
  delete Project;
  Project = nullptr;
  // A non-null value here shows that the call overwrites CurScript rather than leaving it as it
  // was.
  CurScript = reinterpret_cast<TScript*>(8);
  GetCurrentObjects();
  EXPECT_EQ(CurScript, nullptr);
  EXPECT_EQ(CurTable, nullptr);
  EXPECT_EQ(CurDataset, nullptr);
  EXPECT_EQ(CurMap, nullptr);
  EXPECT_EQ(CurLayer, nullptr);
  EXPECT_EQ(CurVisMap, nullptr);
}

TEST_F(ContextTest, ChainFollowsTheCurrentIndices) {
  GetCurrentObjects();
  EXPECT_EQ(CurScript, nullptr);  // a project without scripts

  TScript& a = Project->AddScript("A");
  TScript& b = Project->AddScript("B");
  GetCurrentObjects();
  // Of the two scripts added, the second, B, ends up current.
  EXPECT_EQ(CurScript, &b);
  EXPECT_EQ(CurTable, nullptr);
  EXPECT_EQ(CurDataset, nullptr);

  a.AddTable(Table("t1.tvt"));
  TEDataSet& t2 = a.AddTable(Table("t2.tvt"));
  TData& d = a.AddData("D");
  Project->CurrentScript = 0;
  GetCurrentObjects();
  EXPECT_EQ(CurScript, &a);
  // The later of the two tables, t2, is the one reported.
  EXPECT_EQ(CurTable, &t2);
  EXPECT_EQ(CurDataset, &d);
  EXPECT_EQ(CurMap, nullptr);  // a data set without maps

  d.Maps.push_back(std::make_unique<TMap>());
  d.Maps.push_back(std::make_unique<TMap>());
  d.CurrentMap = 1;
  GetCurrentObjects();
  EXPECT_EQ(CurMap, d.Maps[1].get());

  // An index that names nothing gives nullptr from there on.
  d.CurrentMap = 5;
  GetCurrentObjects();
  EXPECT_EQ(CurDataset, &d);
  EXPECT_EQ(CurMap, nullptr);
  // An index past the two scripts makes the script null, and with it every link beneath it.
  Project->CurrentScript = 7;
  GetCurrentObjects();
  EXPECT_EQ(CurScript, nullptr);
  EXPECT_EQ(CurTable, nullptr);
}

TEST_F(ContextTest, RememberKeepsOnlyObjectsThatExist) {
  TScript& a = Project->AddScript("A");
  a.AddTable(Table("t.tvt"));
  TData& d = a.AddData("D");
  GetCurrentObjects();
  RememberCurrentObjects();
  EXPECT_TRUE(PrevScript.Is(&a));
  EXPECT_TRUE(PrevDataset.Is(&d));
  // A missing current object leaves its Prev as it was.
  a.CurrentData = -1;
  GetCurrentObjects();
  RememberCurrentObjects();
  EXPECT_EQ(CurDataset, nullptr);
  EXPECT_TRUE(PrevDataset.Is(&d));
  EXPECT_FALSE(PrevDataset.Is(nullptr));
}

// Placement new reuses one buffer, so both objects share an address; only after Set of the second
// does Is accept it.
TEST(ObjectRefTest, NewObjectInFreedMemoryIsAnotherObject) {
  alignas(TData) unsigned char storage[sizeof(TData)];
  auto* first = new (storage) TData;
  TObjectRef<TData> ref;
  EXPECT_TRUE(ref.Is(nullptr));
  ref.Set(first);
  EXPECT_TRUE(ref.Is(first));
  first->~TData();
  auto* second = new (storage) TData;  // same address
  EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  EXPECT_FALSE(ref.Is(second));
  ref.Set(second);
  EXPECT_TRUE(ref.Is(second));
  second->~TData();
}

}  // namespace
}  // namespace tessavo
