#pragma once
// The list server's answers and request bodies. The server keeps the user's reading lists keyed
// by MyAnimeList ids; the sync pushes progress to it. Its answers are read in two stages: the body
// is parsed into a document tree (repeated members keep their first position and last value), and
// the records are read from the tree, with error texts that carry no position.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "src/payloads/error.h"

namespace velpra::payloads {

// One list of the user's account.
struct TamselList {
  std::uint64_t id = 0;
  std::string name;
  std::vector<std::string> allowed_providers;
  std::vector<std::string> allowed_media_types;
};

// The server's view of the series of an item.
struct ItemMedia {
  std::optional<std::string> media_status;  // compared with "completed" only
};

// One entry of a list.
struct ListItem {
  std::uint64_t id = 0;
  std::string external_id;  // the MyAnimeList id as decimal text
  std::string status;       // a status word as the server sent it; any text
  std::uint32_t progress = 0;
  std::optional<std::uint32_t> progress_total;  // 0 counts as unknown
  std::optional<std::string> started_at;        // matters only by being there
  std::optional<std::string> finished_at;
  ItemMedia media;
};

// The paging part of a paged answer.
struct PageMeta {
  std::uint64_t current_page = 0;
  std::uint64_t last_page = 0;
};

// The list server's paging envelope (not the page of a chapter).
template <class T>
struct Page {
  std::vector<T> data;
  PageMeta meta;
};

struct CandidateDetails {
  std::optional<std::string> format;  // "Light Novel" and the like are never matched
  std::vector<std::string> alternative_titles;
};

// One MyAnimeList entry found by a search.
struct Candidate {
  std::string external_id;  // the MyAnimeList id as decimal text
  std::string title;
  std::optional<std::string> original_title;
  CandidateDetails metadata;
};

struct Results {
  std::vector<Candidate> results;
};

// The envelope of a search answer.
struct Found {
  Results data;
};

// The server's status words.
enum class ListStatus { InProgress, Backlog, Completed, Paused, Dropped };

// "in_progress", "backlog", "completed", "paused" or "dropped".
std::string_view status_word(ListStatus status);

// The status for a word, compared exactly (letter case included); none for any other text.
std::optional<ListStatus> parse_status_word(std::string_view word);

// What the item details of a MyAnimeList entry tell a new item.
struct DetailsFacts {
  // The entry's chapter count when the details give one as an unsigned integer from 1 to 2^32-1.
  std::optional<std::uint32_t> total_chapters;
  bool completed = false;  // the details' "status" is the text "completed"
};

// The item details of a MyAnimeList entry: the free-form object under "data" and "item" of the
// details answer, sent back whole as the creation body's "cached_data".
struct ItemDetails {
  json::Object object;
  DetailsFacts facts;
};

// The members of a creation body other than the fixed ones ("provider" "jikan", "media_type"
// "manga") and the details object sent back as "cached_data".
struct CreationBody {
  std::uint64_t external_id = 0;
  ListStatus status = ListStatus::InProgress;
  std::uint32_t progress = 0;                   // capped at the known total
  std::optional<std::uint32_t> progress_total;  // written as null when unknown
  std::optional<std::string> started_at;        // the date, except for Backlog
  std::optional<std::string> finished_at;       // the date, for Completed
};

// The bodies take the target as the status word of the series' library status: reading gives
// InProgress, which the bodies may turn into Completed (or, for an item the server already holds
// as completed, into no status); planned gives Backlog, completed Completed, on hold Paused and
// dropped Dropped.

// The body that creates an item for a series with the target status and chapters read. A reading
// target completes the item when the details say the entry is completed and the chapters read
// reach its known total.
CreationBody decide_creation_body(std::uint64_t external_id, ListStatus target,
                                  std::uint32_t chapters_read, const DetailsFacts& details,
                                  std::string_view date);

// The members of an update body, each present only when it changes the item.
struct UpdateBody {
  std::optional<std::uint32_t> progress;
  std::optional<ListStatus> status;
  std::optional<std::string> finished_at;
  std::optional<std::string> started_at;
};

// The changes that bring the item to the target status and chapters read; none when nothing
// changes, and then no request is sent. Progress on the server never goes down, and an item the
// server already holds as completed keeps its status under a reading target.
std::optional<UpdateBody> decide_update_body(const ListItem& item, ListStatus target,
                                             std::uint32_t chapters_read, std::string_view date);

// The date text of the bodies: the UTC calendar day of a time (seconds since 1970) as
// "2025-06-28". Times before 1970 give its first day, times after 9999 the last day of 9999.
std::string today_date(std::int64_t unix_seconds);

// The most pages one listing follows (100,000 items at 100 a page).
inline constexpr std::uint64_t kMaxListPages = 1000;

// Where a paged listing stands: the page to request next.
struct ListPaging {
  std::uint64_t page = 1;
};

// After the answer to `paging.page` was read: true with `paging.page` moved to the next page when
// the answer says more pages follow, false when the listing is complete. A list may grow while
// it is paged (its last page moving on); a server that says more pages follow an answer to the
// page it names as its last, or that pages past kMaxListPages, fails the listing rather than be
// followed without end.
std::expected<bool, PayloadError> advance_paging(ListPaging& paging, const PageMeta& meta);

// Where the search of candidates resumes, and the id a matching candidate gave.
struct CandidateMatch {
  std::uint64_t external_id = 0;
  std::size_t next = 0;  // the index after the matching candidate
};

// The next candidate, from index `from` on, that is the wanted series: not a novel by its format,
// and one of its titles (title, original title, alternative titles, each by net::title_words)
// equals the wanted words, or, when there are two or more wanted pieces, every piece equals one
// of its titles. A match counts only when its external id is a decimal number (optional "+",
// digits, at most 2^64-1). None when no further candidate matches.
std::optional<CandidateMatch> next_matching_candidate_id(
    std::span<const Candidate> candidates, std::size_t from, std::string_view wanted_words,
    std::span<const std::string> wanted_pieces);

// Each reader parses the whole body into a document tree (a syntax error's text ends with
// " at line L column C"; a repeated member keeps its first position and last value), then reads
// the record from the tree (such errors carry no position). A page's "data" or "meta" given twice
// fails ("duplicate field `meta`").
std::expected<Page<TamselList>, PayloadError> parse_lists_page(std::string_view body);
std::expected<Page<ListItem>, PayloadError> parse_items_page(std::string_view body);
std::expected<Found, PayloadError> parse_found(std::string_view body);
// The answer to creating or updating an item: an object whose "data" is the item.
std::expected<ListItem, PayloadError> parse_list_item(std::string_view body);
// Fails with "the item has no details" unless the answer, its "data" and their "item" are
// objects.
std::expected<ItemDetails, PayloadError> parse_item_details(std::string_view body);

// The request bodies as compact JSON, members in the order the server documents.
std::string write_creation_body(const CreationBody& body, const ItemDetails& details);
std::string write_update_body(const UpdateBody& body);

}  // namespace velpra::payloads
