#pragma once
// Whole-screen comparison for the tests: every cell, the cursor, the text
// window and the current colours.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"

namespace verla::testing {

inline void ExpectSameScreen(const console::Screen& a, const console::Screen& b, const std::string& what = {}) {
  for (int row = 1; row <= console::kRows; ++row)
    for (int col = 1; col <= console::kColumns; ++col)
      ASSERT_EQ(a.At(col, row), b.At(col, row)) << what << ": cell (" << col << ", " << row << ")";
  EXPECT_EQ(a.cursorColumn, b.cursorColumn) << what;
  EXPECT_EQ(a.cursorRow, b.cursorRow) << what;
  EXPECT_EQ(a.window, b.window) << what;
  EXPECT_EQ(a.attr, b.attr) << what;
}

}  // namespace verla::testing
