// The default window icon stored in the program: 512 × 512 RGBA, exactly the tray's idle face drawn at that size,
// inked in the middle and transparent at the corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "manifest/window_icon.hpp"
#include "shell/tray/tray_icons.hpp"

namespace tesmo::manifest {
namespace {

std::uint8_t alpha(int x, int y) {
  return window_icon_rgba()[(static_cast<std::size_t>(y) * kWindowIconSize + static_cast<std::size_t>(x)) * 4 + 3];
}

TEST(WindowIcon, IsA512SquareOfFourBytePixels) {
  EXPECT_EQ(kWindowIconSize, 512);
  EXPECT_EQ(window_icon_rgba().size(), 1'048'576u);
  EXPECT_EQ(window_icon_rgba().size(), std::size_t{512} * 512 * 4);
}

TEST(WindowIcon, IsTheTrayFaceAtItsSizeAndNotBlank) {
  const auto stored = window_icon_rgba();
  const auto drawn = tray_icons::face_image_rgba(kWindowIconSize, false);
  ASSERT_EQ(drawn.size(), stored.size());
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), drawn.begin())) << "the stored image is stale";

  std::size_t opaque = 0;
  for (std::size_t i = 3; i < stored.size(); i += 4) opaque += stored[i] == 255;
  EXPECT_GT(opaque, std::size_t{512} * 512 / 4) << "most of the face is solid ink";
  EXPECT_EQ(alpha(256, 400), 255);  // the lower middle of the head
  EXPECT_LT(alpha(168, 268), 255);  // the left eye is cut out
}

TEST(WindowIcon, CornersAreTransparent) {
  for (const auto& [x0, y0] : {std::pair{0, 0}, std::pair{496, 0}, std::pair{0, 496}, std::pair{496, 496}}) {
    for (int y = y0; y < y0 + 16; ++y) {
      for (int x = x0; x < x0 + 16; ++x) ASSERT_EQ(alpha(x, y), 0) << "pixel (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
}  // namespace tesmo::manifest
