#pragma once
// A capture of the software device and one of the GL device, both checked against one golden picture
// of testdata/ui: the software one within 2 of it in every channel, the GL one within 8 (its rounding of
// text and blending). With LUMETRIX_UPDATE_GOLDENS set the software capture is written as the golden.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/window/tests/RenderScene.h"

namespace apptest {

inline void ExpectDevicesMatchGolden(const char* golden, int32_t width, int32_t height,
                                     const std::vector<uint8_t>& software, const std::vector<uint8_t>& gl) {
  SCOPED_TRACE(golden);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  const std::vector<uint8_t> picture = uiwin::ReadGolden(golden, width, height, &software);
  ASSERT_FALSE(picture.empty());
  EXPECT_LE(uiwin::MaxChannelDifference(software, picture), 2);
  ASSERT_EQ(gl.size(), picture.size());
  EXPECT_LE(uiwin::MaxChannelDifference(gl, picture), 8);
}

}  // namespace apptest
