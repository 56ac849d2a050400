#include <gtest/gtest.h>

#include "core/model/map.h"
#include "core/scene/vismap.h"
#include "../mapscene/mapscene_fixture.h"

namespace tessavo {
namespace {

TEST(AnnotationLabelsTest, LabelsAtTheirRecordsInListOrder) {
  MapSceneFixture fx({{0.5, -0.5}, {0.25, 0.75}, {-0.5, 0.0}});
  TMap& m = *fx.Map;
  m.Update();
  m.VisMap->SetupView(0, 0, 200, 100);
  int x1, y1, x2, y2;
  ASSERT_TRUE(m.PointWindowPos(1, x1, y1));
  ASSERT_TRUE(m.PointWindowPos(2, x2, y2));
  EXPECT_FALSE(m.PointWindowPos(3, x2, y2));
  ASSERT_TRUE(m.PointWindowPos(2, x2, y2));
  m.Annotations = {
      {"1", "7", "0", "small"},
      {"0", "9", "1", ""},       // no text: nothing drawn
      {"2", "8", "0", "big"},
      {"5", "8", "0", "gone"},   // no such record: skipped
      {"2", "12", "0", "twelve"},
      {"x", "8", "0", "bad"},    // not a number: the list ends here
      {"1", "8", "0", "after"},
  };
  const std::vector<TViewLabel> expected = {
      {x1, y1, "Small Fonts", 7, "small"},
      {x2, y2, "MS Sans Serif", 8, "big"},
      {x2, y2, "MS Sans Serif", 12, "twelve"},
  };
  EXPECT_EQ(m.AnnotationLabels(), expected);
  // The view asks the map for them after every drawing.
  ASSERT_TRUE(m.VisMap->OverlayLabels);
  EXPECT_EQ(m.VisMap->OverlayLabels(), expected);
}

// Counts the drawings a map asks of the window that shows its view.
struct CountingHost : TVisHost {
  int Requests = 0;
  void RequestRender() override { ++Requests; }
};

TEST(AnnotationLabelsTest, NoViewOrNoRecordsGivesNoLabels) {
  MapSceneFixture fx({{0.5, -0.5}});
  fx.Map->Annotations = {{"0", "8", "0", "a"}};
  EXPECT_TRUE(fx.Map->AnnotationLabels().empty());  // nothing built yet
  fx.Map->VisMap.reset();
  EXPECT_TRUE(fx.Map->AnnotationLabels().empty());
  fx.Map->PaintAnnotations();  // without a view does nothing
  EXPECT_FALSE(fx.Map->VisMap);
}

TEST(AnnotationLabelsTest, PaintingAsksTheWindowShowingTheViewToDraw) {
  // The labels are drawn over the view with each drawing: painting them asks
  // the window for one, and is silent when no window shows the view.
  MapSceneFixture fx({{0.5, -0.5}});
  fx.Map->Annotations = {{"0", "8", "0", "a"}};
  fx.Map->Update();
  ASSERT_TRUE(fx.Map->VisMap);
  CountingHost host;
  fx.Map->PaintAnnotations();
  EXPECT_EQ(host.Requests, 0);
  fx.Map->VisMap->Attach(&host);
  fx.Map->PaintAnnotations();
  fx.Map->PaintAnnotations();
  EXPECT_EQ(host.Requests, 2);
  fx.Map->VisMap->Detach(&host);
  fx.Map->PaintAnnotations();
  EXPECT_EQ(host.Requests, 2);
}

}  // namespace
}  // namespace tessavo
