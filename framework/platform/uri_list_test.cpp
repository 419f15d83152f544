/*
 * Checks the list reader on one mixed list and on empty input.
 */
#include "framework/platform/uri_list.h"

#include <gtest/gtest.h>

namespace fw::platform {
namespace {

TEST(UriList, GivesLocalPathsWithTheirBytes) {
  // %E9 must come back as the lone byte E9, and the last line counts although no line ending
  // follows it.
  std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/ann/caf%E9.cbz\r\n"
      "file:///home/ann/My%20Manga/\r\n"
      "https://example.com/x\r\n"
      "file://server/share/x\r\n"
      "file:///tmp/last";
  EXPECT_EQ(
      local_paths_from_uri_list(list),
      (std::vector<std::string>{"/home/ann/caf\xE9.cbz", "/home/ann/My Manga/", "/tmp/last"}));
  EXPECT_TRUE(local_paths_from_uri_list("").empty());
}

}  // namespace
}  // namespace fw::platform
