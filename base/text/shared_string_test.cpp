/*
 * Checks that copies of a shared text keep one text object while comparison and hashing go by
 * bytes, and that it mixes with std::string in searches and sums.
 */
#include "base/text/shared_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace velpra::text {
namespace {

TEST(SharedString, ACopySharesTheTextAndComparesByBytes) {
  const SharedString a(std::string("caf\xc3\xa9"));
  const SharedString copy = a;
  EXPECT_TRUE(copy.shares(a));
  // Built from its own literal, this one allocates a separate string, so it equals the first
  // without sharing it.
  const SharedString equal("caf\xc3\xa9");
  EXPECT_FALSE(equal.shares(a));
  EXPECT_EQ(equal, a);
  EXPECT_EQ(a, std::string("caf\xc3\xa9"));
  EXPECT_EQ(a, std::string_view("caf\xc3\xa9"));
  EXPECT_EQ(a, "caf\xc3\xa9");
  EXPECT_NE(a, "cafe");
  EXPECT_TRUE(SharedString().empty());
  EXPECT_EQ(SharedString(), "");
  // Bytes after a NUL count.
  EXPECT_NE(SharedString(std::string_view("\0a", 2)), SharedString(std::string_view("\0b", 2)));
}

TEST(SharedString, ReadsAsAStringInSearchesSumsAndSets) {
  const std::vector<std::string> values{"a", "b"};
  // The search compares std::string with SharedString, which relies on the header's
  // common-reference specializations.
  EXPECT_NE(std::ranges::find(values, SharedString("b")), values.end());
  EXPECT_EQ(std::ranges::find(values, SharedString("c")), values.end());
  const SharedString label("Beta");
  EXPECT_EQ(label + ", " + label, "Beta, Beta");
  EXPECT_EQ("x" + label, "xBeta");
  std::string joined;
  joined += label;
  EXPECT_EQ(joined, "Beta");
  // Two separate allocations with equal bytes hash alike and compare equal, so the set keeps one.
  const std::unordered_set<SharedString> set{SharedString("a"), SharedString("a")};
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
}  // namespace velpra::text
