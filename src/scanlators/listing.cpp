/*
 * Turns the series listings of scanlator sites into searchable records and answers queries over
 * them page by page. The two record builders drop unsafe slugs and normalise the text to be
 * searched. A search normalises its query the same way, keeps the records that hold every word,
 * ranks and sorts them, and copies one page out. Between those steps the matches are only pointers
 * into the caller's records, which must stay alive and unmoved until the page is built.
 */
#include "src/scanlators/listing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/net/title_text.h"
#include "base/text/decimal_id.h"

namespace velpra::scanlators {
namespace {

// Converting a double outside the target's range is undefined, so the limits are handled before
// the cast. 1700000000.9 becomes 1700000000, and 1e300 becomes the largest value.
std::int64_t whole_seconds(std::optional<double> stamp) {
  if (!stamp || std::isnan(*stamp)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The largest int64 is 2^63 - 1, which a double cannot hold exactly, so the test is against 2^63
  // itself and includes equality.
  if (*stamp >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (*stamp <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(*stamp);  // truncates toward zero
}

std::vector<std::string> words_of(std::string_view normalized) {
  std::vector<std::string> out;
  while (!normalized.empty()) {
    auto space = normalized.find(' ');
    // A space at position 0 marks an empty word, from a leading or doubled space, and is skipped.
    // With no space left, `substr` takes the whole rest.
    if (space != 0) out.emplace_back(normalized.substr(0, space));
    // This must come before the next step: `npos + 1` wraps to 0, nothing would be removed and the
    // loop would not end.
    if (space == std::string_view::npos) break;
    normalized.remove_prefix(space + 1);
  }
  return out;
}

// Words match as substrings, so "gla" finds "sea glass". With no wanted words the answer is true,
// which is how an empty query lists everything.
bool holds_every_word(std::string_view text, std::span<const std::string> wanted) {
  return std::ranges::all_of(
      wanted, [&](const std::string& word) { return text.find(word) != std::string_view::npos; });
}

}  // namespace

std::vector<ListingSearchRecord> guya_search_records(
    const ScanlatorSite& site,
    const std::unordered_map<std::string, payloads::GuyaListing>& listing) {
  std::vector<ListingSearchRecord> out;
  for (const auto& [title, entry] : listing) {
    if (!is_safe_slug(entry.slug)) continue;
    auto authors = trimmed_text_list(entry.author);
    std::string searched = title + " ";
    // The authors are joined here, before the list is moved into the manga below.
    for (std::size_t i = 0; i < authors.size(); ++i) {
      if (i > 0) searched += ' ';
      searched += authors[i];
    }
    auto description = entry.description ? net::decode_html_entities(*entry.description) : "";
    out.push_back(ListingSearchRecord{
        .manga =
            scanlator_reader_url(site, entry.slug, title, std::move(description),
                                 std::move(authors), trimmed_text_list(entry.artist), entry.cover),
        .search_text = net::normalize_words(searched),
        .last_updated = whole_seconds(entry.last_updated),
    });
  }
  return out;
}

// These records keep an update time of 0, so those of equal rank are ordered by title.
std::vector<ListingSearchRecord> ma_search_records(const ScanlatorSite& site,
                                                   std::span<const payloads::MaListing> listing) {
  std::vector<ListingSearchRecord> out;
  for (const payloads::MaListing& entry : listing) {
    if (!is_safe_slug(entry.slug)) continue;
    out.push_back(ListingSearchRecord{
        .manga = scanlator_reader_url(site, entry.slug, entry.title, {}, {}, {}, entry.cover),
        .search_text = net::normalize_words(entry.title),
    });
  }
  return out;
}

// Matches keep the order of the listing and are not ranked. The wanted words must already be
// normalised, because they are compared with normalised titles.
std::vector<records::Manga> ma_listing_matches(const ScanlatorSite& site,
                                               std::span<const std::string> wanted,
                                               std::span<const payloads::MaListing> listing) {
  std::vector<records::Manga> out;
  for (const payloads::MaListing& entry : listing) {
    if (!is_safe_slug(entry.slug)) continue;
    if (!holds_every_word(net::normalize_words(entry.title), wanted)) continue;
    out.push_back(scanlator_reader_url(site, entry.slug, entry.title, {}, {}, {}, entry.cover));
  }
  return out;
}

// The key must come in normalised. For "blue harbor", the title "Blue Harbor Extra" gives 1, "The
// Blue Harbor" 2 and "Harbor Blue" 3. A rank of 3 can still be a match, with the words in another
// order or found in an author's name.
std::int32_t rank_listing_entry(std::string_view key, const ListingSearchRecord& record) {
  const std::string title = net::normalize_words(record.manga.title);
  if (key.empty() || title == key) return 0;
  if (title.size() < key.size()) return 3;
  if (title.starts_with(key)) return 1;
  if (title.find(key) != std::string::npos) return 2;
  return 3;
}

std::vector<RankedRecord> rank_search_records(std::span<const ListingSearchRecord> records,
                                              std::span<const std::string> wanted,
                                              std::string_view key) {
  std::vector<RankedRecord> out;
  for (const ListingSearchRecord& record : records) {
    if (!holds_every_word(record.search_text, wanted)) continue;
    out.push_back(RankedRecord{rank_listing_entry(key, record), &record});
  }
  return out;
}

void sort_listing_matches(std::vector<RankedRecord>& ranked) {
  if (ranked.size() < 2) return;
  // An empty search ranks every entry alike: the listing then comes newest update first.
  std::ranges::stable_sort(ranked, [](const RankedRecord& a, const RankedRecord& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.record->last_updated != b.record->last_updated) {
      return a.record->last_updated > b.record->last_updated;
    }
    return a.record->manga.title < b.record->manga.title;
  });
}

std::size_t listing_offset(const std::optional<std::string>& token) {
  if (!token) return 0;
  auto value = text::parse_decimal_id(*token);
  // The range check keeps the cast from cutting a large value down to a wrong offset where
  // `size_t` is narrower.
  if (!value || *value > std::numeric_limits<std::size_t>::max()) return 0;
  return static_cast<std::size_t>(*value);
}

records::SearchPage search_scanlator_listing(std::span<const ListingSearchRecord> records,
                                             std::string_view query, std::size_t offset) {
  const std::string key = net::normalize_words(query);
  const auto wanted = words_of(key);
  auto ranked = rank_search_records(records, wanted, key);
  sort_listing_matches(ranked);
  records::SearchPage page;
  for (std::size_t i = offset; i < ranked.size() && i < offset + kListingPageSize; ++i) {
    page.items.push_back(ranked[i].record->manga);
  }
  // Testing the offset first keeps the unsigned subtraction from wrapping. With 40 matches, offset
  // 0 leaves 40 and gives the cursor "30"; offset 30 leaves 10 and gives none. Exactly 30 left
  // also gives none.
  if (offset < ranked.size() && ranked.size() - offset > kListingPageSize) {
    page.next_cursor = std::to_string(offset + kListingPageSize);
  }
  return page;
}

}  // namespace velpra::scanlators
