// The names and angles of the 21 rotation frames.
#include "core/export/rotationframes.h"

#include <gtest/gtest.h>

namespace tessavo {
namespace {

// The chosen file loses its extension, in any letter case, but only after the last dot of the last
// path part. "a.b" in a folder name and ".x" before ".bmp" are both kept. A two-digit frame number
// and ".bmp" follow, so "turn.jpeg" gives "turn00.bmp" through "turn20.bmp".
TEST(RotationFrames, NamesFromTheChosenFile) {
  const struct {
    const char* chosen;
    const char* first;
    const char* last;
  } cases[] = {
      {"C:\\maps\\turn.BMP", "C:\\maps\\turn00.bmp", "C:\\maps\\turn20.bmp"},
      {"/home/a/turn.bmp", "/home/a/turn00.bmp", "/home/a/turn20.bmp"},
      {"/home/a/turn.x.bmp", "/home/a/turn.x00.bmp", "/home/a/turn.x20.bmp"},
      {"/home/a.b/turn", "/home/a.b/turn00.bmp", "/home/a.b/turn20.bmp"},
      {"turn.jpeg", "turn00.bmp", "turn20.bmp"},
  };
  for (const auto& c : cases) {
    const std::string base = RotationFrameBase(c.chosen);
    EXPECT_EQ(RotationFrameName(base, 0), c.first) << c.chosen;
    EXPECT_EQ(RotationFrameName(base, kRotationSteps), c.last) << c.chosen;
  }
  EXPECT_EQ(RotationFrameName("t", 9), "t09.bmp");
  EXPECT_EQ(RotationFrameName("t", 10), "t10.bmp");
}

// Frame i's angle is -180 + 18 i. The 21 frames from 0 to kRotationSteps therefore run from -180
// to 180, with frame 10 at 0.
TEST(RotationFrames, AnglesFromMinus180To180) {
  std::vector<int> angles;
  for (int i = 0; i <= kRotationSteps; ++i) angles.push_back(RotationFrameAngle(i));
  EXPECT_EQ(angles, (std::vector<int>{-180, -162, -144, -126, -108, -90, -72, -54, -36, -18, 0, 18, 36, 54, 72, 90,
                                      108, 126, 144, 162, 180}));
}

}  // namespace
}  // namespace tessavo
