/*
 * Runs one listing with each kind of item through listing_etags, then takes a single step with
 * next_listing_etag to check the cursor.
 */
#include "src/sync/listing_etags.h"

#include <gtest/gtest.h>

#include "base/json/json.h"

namespace velpra::sync {
namespace {

TEST(ListingEtags, YieldsDocumentsWithBareEtags) {
  // "folder/" has a valid ETag, so its name alone excludes it. "quoted inside" loses the outer
  // quotes but keeps the inner one, and the ETag given as the number 5 counts as none.
  auto listing = json::parse(R"({
    "doc": {"ETag": "W/\"123\"", "Content-Type": "application/json"},
    "folder/": {"ETag": "\"9\""},
    "@context": "https://example.org/folder-description",
    "plain": "\"abc\"",
    "weak twice": "W/W/\"x\"",
    "no etag": {"Content-Length": 5},
    "number etag": {"ETag": 5},
    "quoted inside": "\"a\"b\""
  })");
  ASSERT_TRUE(listing);
  const auto& items = *listing->as_object();
  EXPECT_EQ(listing_etags(items), (std::vector<ListedDocument>{{"doc", "123"},
                                                               {"plain", "abc"},
                                                               {"weak twice", "x"},
                                                               {"no etag", ""},
                                                               {"number etag", ""},
                                                               {"quoted inside", "a\"b"}}));
  std::span<const json::Member> rest = items;
  // The first item is already a document, so one step must use up exactly one item.
  EXPECT_EQ(next_listing_etag(rest), (ListedDocument{"doc", "123"}));
  EXPECT_EQ(rest.size(), items.size() - 1);
}

}  // namespace
}  // namespace velpra::sync
