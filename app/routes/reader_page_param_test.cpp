/*
 * Checks the written JSON at the edges: zero stays a number, and the largest 32-bit value keeps
 * all its digits.
 */
#include "app/routes/reader_page_param.h"

#include <gtest/gtest.h>

#include "base/json/json.h"

namespace velpra::ui {
namespace {

TEST(ReaderPageParam, PageIsANumberOrNull) {
  EXPECT_EQ(json::write(reader_page_value(3)), "3");
  EXPECT_EQ(json::write(reader_page_value(0)), "0");
  EXPECT_EQ(json::write(reader_page_value(4294967295U)), "4294967295");
  EXPECT_EQ(json::write(reader_page_value(std::nullopt)), "null");
}

}  // namespace
}  // namespace velpra::ui
