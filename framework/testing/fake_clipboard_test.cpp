/*
 * Checks that reads of the fake clipboard follow its newest entry: a later PNG hides the text, and
 * clearing hides the PNG. A clear is itself logged, so text, PNG and clear make three writes.
 */
#include "framework/testing/fake_clipboard.h"

#include <gtest/gtest.h>

namespace fw::testing {
namespace {

TEST(FakeClipboard, ReadsAnswerFromTheLastWrite) {
  FakeClipboard clipboard;
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
  clipboard.write_text("Chapter 3");
  EXPECT_EQ(clipboard.read_text(), "Chapter 3");
  EXPECT_EQ(clipboard.read_image(), std::nullopt);
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
  clipboard.write_png(png);
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
  EXPECT_EQ(clipboard.read_image(), platform::clipboard_image("png", {0x89, 'P', 'N', 'G'}));
  clipboard.clear();
  EXPECT_EQ(clipboard.read_image(), std::nullopt);
  EXPECT_EQ(clipboard.writes().size(), 3u);
}

}  // namespace
}  // namespace fw::testing
