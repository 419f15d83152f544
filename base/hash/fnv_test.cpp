#include "base/hash/fnv.h"

#include <gtest/gtest.h>

#include <string>

namespace velpra::hash {
namespace {

// Test vectors of the FNV reference for 64-bit FNV-1a.
static_assert(fnv1a64("") == 0xcbf29ce484222325);
static_assert(fnv1a64("a") == 0xaf63dc4c8601ec8c);
static_assert(fnv1a64("foobar") == 0x85944171f73967e8);

TEST(Fnv1a64, MatchesReferenceVectors) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325u);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8u);
  EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
  EXPECT_EQ(fnv1a64(std::string("a\0b", 3)), fnv1a64("b", fnv1a64(std::string("a\0", 2))));
}

TEST(Fnv1a64, TextFieldIsItsBytesThenFF) {
  EXPECT_EQ(fnv1a64_text("source"), fnv1a64("source\xFF"));
  EXPECT_EQ(fnv1a64_text("series", fnv1a64_text("source")), fnv1a64("source\xFFseries\xFF"));
  // Field boundaries count: the same bytes split differently hash apart.
  EXPECT_NE(fnv1a64_text("c", fnv1a64_text("ab")), fnv1a64_text("bc", fnv1a64_text("a")));
  EXPECT_NE(fnv1a64_text("", fnv1a64_text("x")), fnv1a64_text("x"));
}

}  // namespace
}  // namespace velpra::hash
