#include "src/payloads/list_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "src/net/title_words.h"
#include "src/text/decimal_id.h"

namespace velpra::payloads {
namespace {

constexpr std::string_view kStatusWords[] = {"in_progress", "backlog", "completed", "paused",
                                             "dropped"};

bool contains_novel(std::string_view format) {
  std::string lower(format);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    // No non-ASCII letter lower-cases to a letter of "novel": ASCII lower-casing is enough.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return lower.find("novel") != std::string::npos;
}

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
  if (details.total_chapters) body.progress = std::min(chapters_read, *details.total_chapters);

  body.status = target;
  if (target == ListStatus::InProgress && details.completed && details.total_chapters &&
      body.progress >= *details.total_chapters) {
    body.status = ListStatus::Completed;
  }
  if (body.status != ListStatus::Backlog) body.started_at = std::string(date);
  if (body.status == ListStatus::Completed) body.finished_at = std::string(date);
  return body;
}

std::optional<UpdateBody> decide_update_body(const ListItem& item, ListStatus target,
                                             std::uint32_t chapters_read, std::string_view date) {
  std::optional<std::uint32_t> total;
  if (item.progress_total && *item.progress_total != 0) total = item.progress_total;
  const std::uint32_t progress = total ? std::min(chapters_read, *total) : chapters_read;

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
  if (word && status_word(*word) != item.status) {
    body.status = word;
    if (*word == ListStatus::Completed && !item.finished_at) body.finished_at = std::string(date);
  }
  if (!body.progress && !body.status) return std::nullopt;
  if (word && *word != ListStatus::Backlog && !item.started_at) body.started_at = std::string(date);
  return body;
}

std::string list_date_text(std::int64_t unix_seconds) {
  using namespace std::chrono;
  constexpr std::int64_t kLastSecond = 253402300799;  // 9999-12-31T23:59:59Z
  const sys_seconds time{seconds{std::clamp<std::int64_t>(unix_seconds, 0, kLastSecond)}};
  const year_month_day day{floor<days>(time)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

std::expected<bool, PayloadError> advance_paging(ListPaging& paging, const PageMeta& meta) {
  if (!paging.first_last_page) paging.first_last_page = meta.last_page;
  if (meta.current_page >= meta.last_page) return false;
  const std::uint64_t bound = std::min(*paging.first_last_page, kMaxListPages);
  if (paging.page >= bound) {
    return std::unexpected(PayloadError{fmt::format(
        "the list server announced further pages after page {}, beyond the {} it first named",
        paging.page, *paging.first_last_page)});
  }
  ++paging.page;
  return true;
}

std::optional<CandidateMatch> next_matching_candidate_id(
    std::span<const Candidate> candidates, std::size_t from, std::string_view wanted_words,
    std::span<const std::string> wanted_pieces) {
  for (std::size_t i = from; i < candidates.size(); ++i) {
    const Candidate& candidate = candidates[i];
    if (candidate.metadata.format && contains_novel(*candidate.metadata.format)) continue;
    if (!is_match(candidate, wanted_words, wanted_pieces)) continue;
    if (const auto id = text::parse_decimal_id(candidate.external_id)) {
      return CandidateMatch{*id, i + 1};
    }
  }
  return std::nullopt;
}

}  // namespace velpra::payloads
