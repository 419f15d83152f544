#include "src/sync/listing_etags.h"

#include <string_view>

#include "base/text/white_space.h"

namespace velpra::sync {
namespace {

std::string bare_etag(std::string_view etag) {
  etag = text::trim_white_space(etag);
  while (etag.starts_with("W/")) etag.remove_prefix(2);
  while (etag.starts_with('"')) etag.remove_prefix(1);
  while (etag.ends_with('"')) etag.remove_suffix(1);
  return std::string(etag);
}

}  // namespace

std::optional<ListedDocument> next_listing_etag(std::span<const json::Member>& items) {
  while (!items.empty()) {
    const json::Member& item = items.front();
    items = items.subspan(1);
    if (item.key.ends_with('/') || item.key.starts_with('@')) continue;
    std::string_view etag;
    if (const auto* text = item.value.as_string()) {
      etag = *text;
    } else if (const auto* member = item.value.find("ETag")) {
      if (const auto* text = member->as_string()) etag = *text;
    }
    return ListedDocument{item.key, bare_etag(etag)};
  }
  return std::nullopt;
}

std::vector<ListedDocument> listing_etags(std::span<const json::Member> items) {
  std::vector<ListedDocument> documents;
  while (auto document = next_listing_etag(items)) documents.push_back(std::move(*document));
  return documents;
}

}  // namespace velpra::sync
