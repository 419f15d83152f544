/*
 * Checks the filter rules and the size texts against tables of cases. Each filter case goes
 * through `matches_filters`, so splitting and matching are tested together.
 */
#include "ui-library/components/files/filters.h"

#include <gtest/gtest.h>

namespace vorl::components {
namespace {

TEST(Filters, MatchesExtensionsMimeTypesAndWildcards) {
  struct Case {
    std::vector<std::string> filters;
    std::string path;
    bool expected;
  };
  // One string may hold several items, as in ".CBZ, .cbr", or the items may come as separate
  // strings. " , " yields no items and so matches everything, while ".profile" as a file name has
  // no extension to match.
  const Case cases[] = {
      {{".CBZ, .cbr"}, "/m/a.cbz", true},
      {{".CBZ, .cbr"}, "/m/b.CBR", true},
      {{".CBZ, .cbr"}, "/m/c.zip", false},
      {{"..cbz"}, "/m/a.cbz", true},
      {{".gz"}, "/m/a.tar.gz", true},
      {{"tar.gz"}, "/m/a.tar.gz", false},
      {{"image/*"}, "/m/a.png", true},
      {{"image/*"}, "/m/a.JPEG", true},
      {{"image/png"}, "/m/a.jpg", false},
      {{"image/*"}, "/m/a.tif", false},
      {{".txt, *"}, "/m/anything", true},
      {{"*/*"}, "/m/anything", true},
      {{".profile"}, "/m/.profile", false},
      {{" , "}, "/m/x", true},
      {{}, "/m/x", true},
      {{".txt"}, "/m/\xFF.txt", true},
      {{".txt", "image/*"}, "/m/a.png", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_filters(c.filters, c.path), c.expected) << c.path;
  }
}

TEST(Filters, FormatsSizes) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  // Sizes past 1024^4 have no larger unit, so 2 * 1024^4 bytes read "2048GB".
  const std::uint64_t tib = 1024ull * 1024 * 1024 * 1024;
  const Case cases[] = {{0, "0B"},           {1023, "1023B"},  {1024, "1KB"},      {1536, "2KB"},
                        {1048575, "1024KB"}, {1572864, "2MB"}, {2 * tib, "2048GB"}};
  for (const auto& c : cases) EXPECT_EQ(format_file_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace vorl::components
