// Accepting and rejecting agree with JSONTestSuite's parsing cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json/json.h"
#include "base/testing/testdata_dir.h"

namespace velpra::json {
namespace {

// Binary mode keeps the bytes exactly as stored, which matters for cases about line ends or
// malformed UTF-8. A file that can't be opened gives an empty string.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(JsonTestSuite, AcceptsEveryYAndRejectsEveryNCase) {
  const std::filesystem::path dir =
      std::filesystem::path(VELPRA_TESTDATA_DIR) / "json/test_parsing";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string text = contents(entry.path());
    SCOPED_TRACE(name);
    ++seen;
    // The same bytes go through the merging tree, the duplicate-keeping tree, the check without a
    // tree and the typed read, so the four can't drift apart unnoticed.
    auto parsed = parse(text);
    auto kept = parse(text, Duplicates::Kept);
    auto checked = validate(text);
    auto as_value = read<Value>(text);
    switch (name[0]) {
      case 'y':
        EXPECT_TRUE(parsed) << parsed.error().display();
        EXPECT_TRUE(kept);
        EXPECT_TRUE(checked) << checked.error().display();
        EXPECT_TRUE(as_value);
        break;
      case 'n':
        EXPECT_FALSE(parsed);
        EXPECT_FALSE(kept);
        EXPECT_FALSE(checked);
        EXPECT_FALSE(as_value);
        break;
      default:
        // Implementation-defined cases: either answer, as long as one comes.
        break;
    }
    // This also covers implementation-defined cases that happened to be accepted.
    if (parsed) {
      // What was accepted writes out as JSON that reads back as the same tree.
      auto again = parse(write(*parsed));
      // Fatal, because the next line dereferences `again`.
      ASSERT_TRUE(again) << write(*parsed);
      EXPECT_EQ(*again, *parsed);
    }
  }
  // Without a floor on the count, an empty directory would let the test pass with nothing checked.
  EXPECT_GT(seen, 300);
}

TEST(JsonTestSuite, HundredThousandOpeningArraysHitTheRecursionLimit) {
  const std::string text = contents(std::filesystem::path(VELPRA_TESTDATA_DIR) /
                                    "json/test_parsing/n_structure_100000_opening_arrays.json");
  // Shows that the file was really read: an empty text would fail too, but with an end-of-input
  // message.
  ASSERT_EQ(text.size(), 100000u);
  EXPECT_EQ(parse(text).error().message, "recursion limit exceeded");
  EXPECT_EQ(validate(text).error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace velpra::json
