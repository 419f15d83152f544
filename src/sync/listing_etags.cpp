/*
 * Takes documents off the front of a folder listing, using the caller's span as the cursor, and
 * normalizes their ETags; listing_etags repeats this to collect them all.
 */
#include "src/sync/listing_etags.h"

#include <string_view>

#include "src/remote_storage/documents.h"

namespace velpra::sync {

std::optional<ListedDocument> next_listing_etag(std::span<const json::Member>& items) {
  while (!items.empty()) {
    const json::Member& item = items.front();
    items = items.subspan(1);
    if (item.key.ends_with('/') || item.key.starts_with('@')) continue;
    // Stays empty when neither form below holds a string; the document is still returned, so one
    // listed without an ETag is not lost.
    std::string_view etag;
    if (const auto* text = item.value.as_string()) {
      etag = *text;
    } else if (const auto* member = item.value.find("ETag")) {
      if (const auto* text = member->as_string()) etag = *text;
    }
    return ListedDocument{item.key, remote_storage::normalize_etag(etag)};
  }
  return std::nullopt;
}

std::vector<ListedDocument> listing_etags(std::span<const json::Member> items) {
  std::vector<ListedDocument> documents;
  while (auto document = next_listing_etag(items)) documents.push_back(std::move(*document));
  return documents;
}

}  // namespace velpra::sync
