/*
 * Turns the list server's JSON answers into records, decides from them what an item should become,
 * and writes the request bodies. Answers are parsed into a tree and then read through the
 * constexpr field tables. For a new item, the facts taken from the details answer feed
 * decide_creation_body, and its result is written together with the same details object. For an
 * existing item, decide_update_body compares the item with the target and yields just the
 * differences. The deciding functions keep no state and take the date as text, so equal inputs
 * give equal bodies.
 */
#include "src/payloads/list_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "src/net/title_words.h"
#include "src/payloads/reading.h"
#include "base/text/decimal_id.h"

namespace velpra::payloads {
namespace {

// Indexed by the numeric value of ListStatus, so the order must match the enumerators: Completed
// is 2 and kStatusWords[2] is "completed". Both directions of the conversion rely on it.
constexpr std::string_view kStatusWords[] = {"in_progress", "backlog", "completed", "paused",
                                             "dropped"};

// Looks for the word anywhere in the format, ignoring ASCII case, so "Light Novel" counts as well
// as "novel".
bool contains_novel(std::string_view format) {
  std::string lower(format);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    // No non-ASCII letter lower-cases to a letter of "novel": ASCII lower-casing is enough.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return lower.find("novel") != std::string::npos;
}

// Compares by exact equality with the title_words form of each title, so the wanted words and
// pieces must already be in that form.
bool is_match(const Candidate& candidate, std::string_view wanted_words,
              std::span<const std::string> wanted_pieces) {
  std::vector<std::string> names;
  names.push_back(net::title_words(candidate.title));
  if (candidate.original_title) names.push_back(net::title_words(*candidate.original_title));
  for (const auto& title : candidate.metadata.alternative_titles) {
    names.push_back(net::title_words(title));
  }
  const auto named = [&](std::string_view words) {
    return std::ranges::find(names, words) != names.end();
  };
  if (named(wanted_words)) return true;
  // The size check matters because all_of is true for an empty span, which would make every
  // candidate match. The pieces may be found in different titles of the candidate: for two pieces,
  // one can equal the title and the other an alternative title.
  return wanted_pieces.size() >= 2 &&
         std::ranges::all_of(wanted_pieces, [&](const std::string& piece) { return named(piece); });
}

}  // namespace

std::string_view status_word(ListStatus status) {
  return kStatusWords[static_cast<std::size_t>(status)];
}

std::optional<ListStatus> parse_status_word(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kStatusWords); ++i) {
    if (kStatusWords[i] == word) return static_cast<ListStatus>(i);
  }
  return std::nullopt;
}

CreationBody decide_creation_body(std::uint64_t external_id, ListStatus target,
                                  std::uint32_t chapters_read, const DetailsFacts& details,
                                  std::string_view date) {
  CreationBody body;
  body.external_id = external_id;
  body.progress = chapters_read;
  body.progress_total = details.total_chapters;
  // The cap applies just when a total is known: 12 chapters read of 10 are stored as 10, while
  // without a total 12 stays 12.
  if (details.total_chapters) body.progress = std::min(chapters_read, *details.total_chapters);

  body.status = target;
  // Needs both a completed entry and a known total. With a total of 10, 10 chapters read give
  // Completed and 9 leave the item in progress.
  if (target == ListStatus::InProgress && details.completed && details.total_chapters &&
      body.progress >= *details.total_chapters) {
    body.status = ListStatus::Completed;
  }
  // The dates follow body.status, not target, so this must come after the promotion above: a
  // reading target that became Completed gets both a start and a finish date.
  if (body.status != ListStatus::Backlog) body.started_at = std::string(date);
  if (body.status == ListStatus::Completed) body.finished_at = std::string(date);
  return body;
}

// Works out the capped progress, then the status to aim for, then keeps what differs from the
// item. An empty result tells the caller that there is nothing to send.
std::optional<UpdateBody> decide_update_body(const ListItem& item, ListStatus target,
                                             std::uint32_t chapters_read, std::string_view date) {
  std::optional<std::uint32_t> total;
  // A total of 0 must not reach the cap below, or std::min would turn any number of chapters read
  // into 0.
  if (item.progress_total && *item.progress_total != 0) total = item.progress_total;
  const std::uint32_t progress = total ? std::min(chapters_read, *total) : chapters_read;

  // An empty word means the status is left alone, as opposed to a word that happens to equal the
  // current one.
  std::optional<ListStatus> word = target;
  if (target == ListStatus::InProgress) {
    const bool media_completed = item.media.media_status == "completed";
    if (item.status == "completed") {
      word = std::nullopt;
    } else if (media_completed && total && std::max(progress, item.progress) >= *total) {
      word = ListStatus::Completed;
    }
  }

  UpdateBody body;
  if (progress > item.progress) body.progress = progress;
  // Compared as text because the item's status can be any string. One that is no known word
  // differs from all of them and is therefore replaced.
  if (word && status_word(*word) != item.status) {
    body.status = word;
    // A finish date goes out just with a change to Completed, and one the server already holds is
    // not overwritten.
    if (*word == ListStatus::Completed && !item.finished_at) body.finished_at = std::string(date);
  }
  // Tested before the start date is filled in, so a missing start date alone does not cause a
  // request; it is added to one that is sent anyway.
  if (!body.progress && !body.status) return std::nullopt;
  if (word && *word != ListStatus::Backlog && !item.started_at) body.started_at = std::string(date);
  return body;
}

std::string today_date(std::int64_t unix_seconds) {
  using namespace std::chrono;
  constexpr std::int64_t kLastSecond = 253402300799;  // 9999-12-31T23:59:59Z
  // The clamp keeps the year between 1970 and 9999, so the text always has ten characters.
  // Flooring drops the time of day: 86399 gives 1970-01-01 and 86400 gives 1970-01-02.
  const sys_seconds time{seconds{std::clamp<std::int64_t>(unix_seconds, 0, kLastSecond)}};
  const year_month_day day{floor<days>(time)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

// The answer's own numbers decide whether more pages follow, while the page that was requested
// decides whether following them can end. The page advances on success only.
std::expected<bool, PayloadError> advance_paging(ListPaging& paging, const PageMeta& meta) {
  if (meta.current_page >= meta.last_page) return false;
  // Catches an answer that does not match the request: after asking for page 3, an answer with
  // current page 2 and last page 3 claims more pages, though the last one was just requested.
  if (paging.page >= meta.last_page) {
    return std::unexpected(PayloadError{fmt::format(
        "the list server announced further pages after page {}, which it named its last page",
        paging.page)});
  }
  // Page 1000 itself may be read. If more pages follow it, the listing fails, so the caller does
  // not mistake a cut-off list for a complete one.
  if (paging.page >= kMaxListPages) {
    return std::unexpected(PayloadError{fmt::format(
        "the list server announced further pages after page {}, the most Velpra follows",
        paging.page)});
  }
  ++paging.page;
  return true;
}

std::optional<CandidateMatch> next_matching_candidate_id(
    std::span<const Candidate> candidates, std::size_t from, std::string_view wanted_words,
    std::span<const std::string> wanted_pieces) {
  for (std::size_t i = from; i < candidates.size(); ++i) {
    const Candidate& candidate = candidates[i];
    // A candidate without a format is not ruled out here; its titles decide.
    if (candidate.metadata.format && contains_novel(*candidate.metadata.format)) continue;
    if (!is_match(candidate, wanted_words, wanted_pieces)) continue;
    // A matching candidate whose id does not parse is passed over and the search goes on with the
    // next one.
    if (const auto id = text::parse_decimal_id(candidate.external_id)) {
      // Handing this index back as `from` continues after the match: a match at index 2 gives 3.
      // An index at or past the end simply finds nothing.
      return CandidateMatch{*id, i + 1};
    }
  }
  return std::nullopt;
}

}  // namespace velpra::payloads

// The codecs are declared ahead of the tables and readers, and defined at the end of the file,
// where the tables they name exist. A new record type needs a line in both places.
VELPRA_JSON_CODEC(velpra::payloads::TamselList);
VELPRA_JSON_CODEC(velpra::payloads::ItemMedia);
VELPRA_JSON_CODEC(velpra::payloads::ListItem);
VELPRA_JSON_CODEC(velpra::payloads::PageMeta);
VELPRA_JSON_CODEC(velpra::payloads::Page<velpra::payloads::TamselList>);
VELPRA_JSON_CODEC(velpra::payloads::Page<velpra::payloads::ListItem>);
VELPRA_JSON_CODEC(velpra::payloads::CandidateDetails);
VELPRA_JSON_CODEC(velpra::payloads::Candidate);
VELPRA_JSON_CODEC(velpra::payloads::Results);
VELPRA_JSON_CODEC(velpra::payloads::Found);

namespace velpra::payloads {
namespace {

using json::Absence;

// The order of the fields is part of the format: a record may also arrive as a JSON array, whose
// elements are matched to the fields by position. Absence::Default lets a member be missing, but
// an explicit null for one of these vectors is still an error.
constexpr json::Field kTamselListFields[] = {
    json::field<&TamselList::id>("id"),
    json::field<&TamselList::name>("name"),
    json::field<&TamselList::allowed_providers>("allowed_providers", Absence::Default),
    json::field<&TamselList::allowed_media_types>("allowed_media_types", Absence::Default),
};
constexpr json::Record<TamselList> kTamselList{.name = "TamselList", .fields = kTamselListFields};

constexpr json::Field kItemMediaFields[] = {
    json::field<&ItemMedia::media_status>("media_status"),
};
constexpr json::Record<ItemMedia> kItemMedia{.name = "ItemMedia", .fields = kItemMediaFields};

// The std::optional members may be missing or null without Absence::Default when the item is an
// object. progress and media need it because their types cannot hold "absent".
constexpr json::Field kListItemFields[] = {
    json::field<&ListItem::id>("id"),
    json::field<&ListItem::external_id>("external_id"),
    json::field<&ListItem::status>("status"),
    json::field<&ListItem::progress>("progress", Absence::Default),
    json::field<&ListItem::progress_total>("progress_total"),
    json::field<&ListItem::started_at>("started_at"),
    json::field<&ListItem::finished_at>("finished_at"),
    json::field<&ListItem::media>("media", Absence::Default),
};
constexpr json::Record<ListItem> kListItem{.name = "ListItem", .fields = kListItemFields};

// json::Usize makes a bad page number read "expected usize" in the error text, where a plain
// 64-bit field such as an id says "expected u64".
constexpr json::Field kPageMetaFields[] = {
    json::field<&PageMeta::current_page, json::Usize>("current_page"),
    json::field<&PageMeta::last_page, json::Usize>("last_page"),
};
constexpr json::Record<PageMeta> kPageMeta{.name = "PageMeta", .fields = kPageMetaFields};

// One variable template serves lists and items alike, so both page types share member names and
// error texts.
template <class T>
constexpr json::Field kPageFields[] = {
    json::field<&Page<T>::data>("data"),
    json::field<&Page<T>::meta>("meta"),
};
template <class T>
constexpr json::Record<Page<T>> kPage{.name = "Page", .fields = kPageFields<T>};

constexpr json::Field kCandidateDetailsFields[] = {
    json::field<&CandidateDetails::format>("format", Absence::Default),
    json::field<&CandidateDetails::alternative_titles>("alternative_titles", Absence::Default),
};
constexpr json::Record<CandidateDetails> kCandidateDetails{.name = "CandidateDetails",
                                                           .fields = kCandidateDetailsFields};

constexpr json::Field kCandidateFields[] = {
    json::field<&Candidate::external_id>("external_id"),
    json::field<&Candidate::title>("title"),
    json::field<&Candidate::original_title>("original_title"),
    json::field<&Candidate::metadata>("metadata", Absence::Default),
};
constexpr json::Record<Candidate> kCandidate{.name = "Candidate", .fields = kCandidateFields};

constexpr json::Field kResultsFields[] = {
    json::field<&Results::results>("results"),
};
constexpr json::Record<Results> kResults{.name = "Results", .fields = kResultsFields};

constexpr json::Field kFoundFields[] = {
    json::field<&Found::data>("data"),
};
constexpr json::Record<Found> kFound{.name = "Found", .fields = kFoundFields};

// Merging while parsing is what lets member() stop at the first hit: a repeated key is already
// reduced to one.
std::expected<json::Value, PayloadError> parse_tree(std::string_view body) {
  auto tree = json::parse(body, json::Duplicates::Merged);
  if (!tree) return std::unexpected(PayloadError{tree.error().display()});
  return std::move(*tree);
}

// Unlike read_page, this accepts a repeated envelope member, whose last value wins.
template <class T>
std::expected<T, PayloadError> read_answer(std::string_view body) {
  auto tree = parse_tree(body);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return detail::read_node<T>(*tree);
}

// A page whose "data" or "meta" is given twice fails rather than one of them being dropped;
// repeated members deeper down keep their first position and last value.
template <class T>
std::expected<Page<T>, PayloadError> read_page(std::string_view body) {
  // Repeated members must survive this parse, or the check below could not see them.
  auto kept = json::parse(body, json::Duplicates::Kept);
  if (!kept) return std::unexpected(PayloadError{kept.error().display()});
  // A page in array form has no member names to repeat, so it skips the check and is read by
  // position.
  if (const json::Object* envelope = kept->as_object()) {
    bool seen[2] = {false, false};
    for (const json::Member& m : *envelope) {
      const int i = m.key == "data" ? 0 : m.key == "meta" ? 1 : -1;
      if (i < 0) continue;
      if (seen[i]) return std::unexpected(PayloadError{fmt::format("duplicate field `{}`", m.key)});
      seen[i] = true;
    }
  }
  // Does the merging that the first parse left out, so the page is read from a tree that holds
  // each key once.
  auto merged = detail::read_node<json::Value>(*kept);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return detail::read_node<Page<T>>(*merged);
}

// The value of the member named `key`; the tree holds each key once.
json::Value* member(json::Object& object, std::string_view key) {
  for (json::Member& m : object) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// An exclusive bound of 4,294,967,296. Values below it fit std::uint32_t, so the cast in facts_of
// loses nothing.
constexpr std::uint64_t kU32Limit = std::uint64_t{1} << 32;

// Never fails: a member of the wrong kind is treated as unknown. A chapter count of 12 is taken,
// while 12.0, "12", -3 and 0 leave the total empty.
DetailsFacts facts_of(const json::Object& details) {
  DetailsFacts facts;
  for (const json::Member& member : details) {
    if (member.key == "total_chapters") {
      const json::Number* n = member.value.as_number();
      if (n && n->kind == json::Number::Kind::Unsigned && n->unsigned_value > 0 &&
          n->unsigned_value < kU32Limit) {
        facts.total_chapters = static_cast<std::uint32_t>(n->unsigned_value);
      }
    } else if (member.key == "status") {
      const std::string* text = member.value.as_string();
      facts.completed = text && *text == "completed";
    }
  }
  return facts;
}

}  // namespace

std::expected<Page<TamselList>, PayloadError> parse_lists_page(std::string_view body) {
  return read_page<TamselList>(body);
}

std::expected<Page<ListItem>, PayloadError> parse_items_page(std::string_view body) {
  return read_page<ListItem>(body);
}

std::expected<Found, PayloadError> parse_found(std::string_view body) {
  return read_answer<Found>(body);
}

std::expected<ListItem, PayloadError> parse_list_item(std::string_view body) {
  auto tree = parse_tree(body);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // Read as an object first, for the engine's wording of an answer that is none.
  auto envelope = detail::read_node<json::Object>(*tree);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  json::Value* data = member(*envelope, "data");
  // A missing "data" is read as null, so it gives the same error as an explicit null: "invalid
  // type: null, expected struct ListItem".
  return detail::read_node<ListItem>(data ? *data : json::Value{});
}

// Each step yields a null pointer when the one before it did or when the value is no object, so
// one check at the end covers every way the path can break.
std::expected<ItemDetails, PayloadError> parse_item_details(std::string_view body) {
  auto tree = parse_tree(body);
  if (!tree) return std::unexpected(std::move(tree.error()));
  json::Object* answer = tree->as_object();
  json::Value* data = answer ? member(*answer, "data") : nullptr;
  json::Object* data_object = data ? data->as_object() : nullptr;
  json::Value* item = data_object ? member(*data_object, "item") : nullptr;
  json::Object* item_object = item ? item->as_object() : nullptr;
  if (!item_object) return std::unexpected(PayloadError{"the item has no details"});
  ItemDetails details;
  // The object is moved out of the tree first, so the facts have to be read from details.object
  // and no longer from item_object.
  details.object = std::move(*item_object);
  details.facts = facts_of(details.object);
  return details;
}

std::string write_creation_body(const CreationBody& body, const ItemDetails& details) {
  json::Writer out;
  out.begin_object();
  out.key("provider");
  out.string("jikan");
  out.key("external_id");
  // The id goes out as a string, the same decimal text form in which the server's items carry it.
  out.string(std::to_string(body.external_id));
  out.key("media_type");
  out.string("manga");
  out.key("cached_data");
  out.value(json::Value(details.object));
  out.key("status");
  out.string(status_word(body.status));
  out.key("progress");
  out.integer(body.progress);
  out.key("progress_total");
  // An unknown total is written as an explicit null, whereas dates that are not set are left out
  // altogether.
  if (body.progress_total) {
    out.integer(*body.progress_total);
  } else {
    out.null();
  }
  if (body.started_at) {
    out.key("started_at");
    out.string(*body.started_at);
  }
  if (body.finished_at) {
    out.key("finished_at");
    out.string(*body.finished_at);
  }
  out.end_object();
  return out.take();
}

// Writes the members that are set and nothing else; a body with none would give {}, which
// decide_update_body never returns. The finish date comes before the start date here, the reverse
// of the creation body.
std::string write_update_body(const UpdateBody& body) {
  json::Writer out;
  out.begin_object();
  if (body.progress) {
    out.key("progress");
    out.integer(*body.progress);
  }
  if (body.status) {
    out.key("status");
    out.string(status_word(*body.status));
  }
  if (body.finished_at) {
    out.key("finished_at");
    out.string(*body.finished_at);
  }
  if (body.started_at) {
    out.key("started_at");
    out.string(*body.started_at);
  }
  out.end_object();
  return out.take();
}

}  // namespace velpra::payloads

namespace pl = velpra::payloads;
// The tables live in an unnamed namespace, so these definitions must stay in the same source file,
// below them.
VELPRA_JSON_DEFINE_CODEC(pl::TamselList, pl::kTamselList)
VELPRA_JSON_DEFINE_CODEC(pl::ItemMedia, pl::kItemMedia)
VELPRA_JSON_DEFINE_CODEC(pl::ListItem, pl::kListItem)
VELPRA_JSON_DEFINE_CODEC(pl::PageMeta, pl::kPageMeta)
VELPRA_JSON_DEFINE_CODEC(pl::Page<pl::TamselList>, pl::kPage<pl::TamselList>)
VELPRA_JSON_DEFINE_CODEC(pl::Page<pl::ListItem>, pl::kPage<pl::ListItem>)
VELPRA_JSON_DEFINE_CODEC(pl::CandidateDetails, pl::kCandidateDetails)
VELPRA_JSON_DEFINE_CODEC(pl::Candidate, pl::kCandidate)
VELPRA_JSON_DEFINE_CODEC(pl::Results, pl::kResults)
VELPRA_JSON_DEFINE_CODEC(pl::Found, pl::kFound)
