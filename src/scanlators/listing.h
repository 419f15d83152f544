#pragma once
// A scanlator site's series listing, prepared for the site search, and the search over it: one
// page of 30 results at a time, best matches first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/payloads/scanlator.h"
#include "src/records/payloads.h"
#include "src/scanlators/site.h"

namespace velpra::scanlators {

inline constexpr std::size_t kListingPageSize = 30;

// One series of a listing.
struct ListingSearchRecord {
  records::Manga manga;
  std::string search_text;        // normalised words of the title (and, on Guya sites, authors)
  std::int64_t last_updated = 0;  // whole seconds since 1970; 0 when unknown
  friend bool operator==(const ListingSearchRecord&, const ListingSearchRecord&) = default;
};

// The entries of a Guya listing (title to entry) whose slug is safe, in no particular order:
// authors and artists as trimmed one-name lists, the description with entities decoded, search
// text from the title and the authors, the update time cut to whole seconds (saturating; 0 when
// absent or not a number).
std::vector<ListingSearchRecord> guya_search_records(
    const ScanlatorSite& site,
    const std::unordered_map<std::string, payloads::GuyaListing>& listing);

// The entries of a Ma listing whose slug is safe, searchable by their title.
std::vector<ListingSearchRecord> ma_search_records(const ScanlatorSite& site,
                                                   std::span<const payloads::MaListing> listing);

// The series of the Ma entries with a safe slug whose normalised title holds every wanted word.
std::vector<records::Manga> ma_listing_matches(const ScanlatorSite& site,
                                               std::span<const std::string> wanted,
                                               std::span<const payloads::MaListing> listing);

// How well a record matches the normalised query `key`: 0 when the key is empty or is the
// normalised title, 1 when the title begins with it, 2 when the title holds it elsewhere, 3
// otherwise (a title shorter than the key included).
std::int32_t rank_listing_entry(std::string_view key, const ListingSearchRecord& record);

struct RankedRecord {
  std::int32_t rank = 3;
  const ListingSearchRecord* record = nullptr;
};

// Every record whose search text holds each wanted word, with its rank, in record order.
std::vector<RankedRecord> rank_search_records(std::span<const ListingSearchRecord> records,
                                              std::span<const std::string> wanted,
                                              std::string_view key);

// Orders ranked records by rank, then newest update first, then title bytes; stable.
void sort_listing_matches(std::vector<RankedRecord>& ranked);

// The offset a page token names: its decimal value; 0 when absent or unreadable.
std::size_t listing_offset(const std::optional<std::string>& token);

// One page of the listing search: matches ranked, then newest update first, then title bytes
// (stable); the 30 from `offset`, with the next offset as cursor while matches remain.
records::SearchPage search_scanlator_listing(std::span<const ListingSearchRecord> records,
                                             std::string_view query, std::size_t offset);

}  // namespace velpra::scanlators
