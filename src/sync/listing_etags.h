#pragma once
// The documents of a remoteStorage folder listing with their ETags.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/value.h"

namespace velpra::sync {

struct ListedDocument {
  std::string name;
  std::string etag;  // without weak marks and quotes; empty when the listing gives none
  friend bool operator==(const ListedDocument&, const ListedDocument&) = default;
};

// Takes listing items (name and JSON value) from the front of `items` until one is a document,
// and returns it; `items` is left after it. Folders (names ending in "/") and names beginning
// with "@" are skipped. The ETag is the item's value when that is a string, else its member
// "ETag" when that is a string, else empty; in its normal form: white space trimmed, then every
// leading "W/" and then every double quote at either end removed. None once the items run out.
std::optional<ListedDocument> next_listing_etag(std::span<const json::Member>& items);

// Every document of the listing, in order.
std::vector<ListedDocument> listing_etags(std::span<const json::Member> items);

}  // namespace velpra::sync
