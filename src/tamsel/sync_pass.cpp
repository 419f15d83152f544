/*
 * Runs one sync from start to end: it gathers the series groups, finds an id for each, merges
 * groups that share an id, drops what the ledger shows as already pushed, and sends the rest. The
 * Run object carries the request budget and the summary through both the search and the push
 * phase. Answers and pushes are stored as soon as they are known, so a run that stops early keeps
 * its progress and the next one continues from the cache and the ledger. A 429 ends a phase with
 * the summary marked incomplete and is not returned as an error.
 */
#include "src/tamsel/sync_pass.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fmt/format.h>

#include <algorithm>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/log/events.h"
#include "src/mangadex/build.h"
#include "src/mangadex/client_async.h"
#include "src/payloads/list_server.h"
#include "src/storage/library.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/list_server_ledger.h"
#include "src/tamsel/client_async.h"
#include "src/tamsel/item_changes.h"
#include "src/tamsel/mal_match.h"

namespace velpra::tamsel {

asio::awaitable<void> sleep_on_timer(std::chrono::nanoseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  // The error code comes back as a value and is dropped, so an aborted wait simply returns early
  // and does not throw.
  auto waited = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  static_cast<void>(waited);
}

void log_sync_warning(const SyncWarning& warning) {
  log::warn("velpra::tamsel", warning.message, {{warning.field, warning.value}});
}

// Builds the groups from the history first and then from library series that no group holds yet.
// The order matters later: when two groups share an id, merge_target keeps the status of the one
// that comes first. The sorts are stable, so entries with equal times keep the order the database
// gave them.
std::expected<std::vector<TrackedSeries>, storage::StorageError> gather_tamsel_candidates(
    storage::LibraryDatabase& db) {
  auto history = storage::list_history(db, std::numeric_limits<std::size_t>::max());
  if (!history) return std::unexpected(std::move(history.error()));
  std::stable_sort(history->begin(), history->end(), [](const auto& a, const auto& b) {
    return a.updated_at_unix > b.updated_at_unix;
  });
  auto library = storage::list_library_page(db, std::numeric_limits<std::size_t>::max(), 0);
  if (!library) return std::unexpected(std::move(library.error()));
  std::stable_sort(library->begin(), library->end(),
                   [](const auto& a, const auto& b) { return a.added_at_unix > b.added_at_unix; });
  storage::StatusTable statuses;
  for (const auto& entry : *library) statuses[records::series_ref(entry.manga)] = entry.status;

  return db.with_connection(
      [&](storage::Connection& connection)
          -> std::expected<std::vector<TrackedSeries>, storage::StorageError> {
        std::vector<TrackedSeries> out;
        std::unordered_set<records::SeriesRef> grouped;
        const auto add = [&](const records::Manga& manga,
                             std::int64_t at) -> std::expected<void, storage::StorageError> {
          auto series = storage::build_tamsel_candidate(connection, statuses, manga, at);
          if (!series) return std::unexpected(std::move(series.error()));
          // Records all linked copies, not just the one at hand, so a library entry linked to a
          // series already read does not start a second group.
          grouped.insert(series->copies.begin(), series->copies.end());
          out.push_back(std::move(*series));
          return {};
        };
        for (const auto& entry : *history) {
          if (auto added = add(entry.manga, entry.updated_at_unix); !added) {
            return std::unexpected(std::move(added.error()));
          }
        }
        for (const auto& entry : *library) {
          if (grouped.contains(records::series_ref(entry.manga))) continue;
          if (auto added = add(entry.manga, entry.added_at_unix); !added) {
            return std::unexpected(std::move(added.error()));
          }
        }
        return out;
      });
}

namespace {

using SummaryResult = std::expected<SyncSummary, TamselError>;

TamselError database(storage::StorageError error) { return errors::Database{std::move(error)}; }
TamselError unexpected_answer(const payloads::PayloadError& error) {
  return errors::Unexpected{payloads::display(error)};
}

// The cache stores ids as signed numbers; an id beyond them is taken as no id at all.
std::optional<std::int64_t> stored_id(std::optional<std::uint64_t> id) {
  // The largest id kept is 9223372036854775807; one more gives none, where a plain cast would turn
  // it negative.
  if (!id || *id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*id);
}

// What the cache says about a group: an id, or the copies to look up (none left to look up
// means the group is unmatched).
struct CacheAnswer {
  std::optional<std::uint64_t> id;
  // May be only part of the group when an id is set, because reading stops at the first copy that
  // has one; look at it only when there is no id.
  std::vector<records::SeriesRef> lookups;
};

// The first copy with an id settles the whole group. A copy without one is left out while its last
// check is younger than seven days: with now at 1000000 the limit is 395200, so a check at 395201
// is still trusted and one at 395200 is looked up again. A negative stored id is handled like a
// missing one.
std::expected<CacheAnswer, storage::StorageError> read_cache(storage::LibraryDatabase& db,
                                                             const TrackedSeries& series,
                                                             std::int64_t now) {
  CacheAnswer answer;
  for (const records::SeriesRef& copy : series.copies) {
    auto row = storage::get_mal_match(db, copy);
    if (!row) return std::unexpected(std::move(row.error()));
    if (*row && (*row)->mal_id && *(*row)->mal_id >= 0) {
      answer.id = static_cast<std::uint64_t>(*(*row)->mal_id);
      return answer;
    }
    // `now` is never negative here, so this cannot overflow.
    if (*row && (*row)->checked_at > now - kUnmatchedTrustSeconds) continue;
    answer.lookups.push_back(copy);
  }
  return answer;
}

// Keeps one target per id, which push relies on to send an item at most once in a run. Progress
// and activity take the larger value, while the first status found stays. A group at 12 without a
// status followed by one at 9 that is Reading gives 12 and Reading.
void merge_target(std::vector<PushTarget>& targets, const PushTarget& found) {
  for (PushTarget& target : targets) {
    if (target.mal_id != found.mal_id) continue;
    target.progress = std::max(target.progress, found.progress);
    if (!target.status) target.status = found.status;
    target.last_activity = std::max(target.last_activity, found.last_activity);
    return;
  }
  targets.push_back(found);
}

std::string item_path(std::uint64_t list) { return fmt::format("lists/{}/items", list); }

// Whether a push's failure lets the run go on with the target recorded: the server refused the
// item, or it was deleted meanwhile.
bool is_refusal(const TamselError& error) {
  // A 404 has no alternative of its own in TamselError; it arrives as a network error and has to
  // be recognised by its status.
  return std::holds_alternative<errors::Refused>(error) || is_http_status(error, 404);
}

// How the search for one group ended.
enum class Resolved { Id, Unmatched, Skipped, SlowDown };

struct Resolution {
  Resolved kind = Resolved::Skipped;
  // Has a meaning only when kind is Id.
  std::uint64_t id = 0;
};

// The state of one run.
struct Run {
  // Both references point at what run_tamsel_sync was given; the inputs live in its coroutine
  // frame, so a Run must not outlive that call.
  storage::LibraryDatabase& db;
  SyncInputs& in;
  int budget = kRequestBudget;
  SyncSummary summary;

  // Fails only when nothing is left. A cost above the rest is still granted and the budget stops
  // at 0, so an addition costing 2 goes ahead with 1 left.
  bool spend(int cost) {
    if (budget == 0) return false;
    budget = std::max(0, budget - cost);
    return true;
  }
};

// Tries the sources from cheapest to dearest: the cache, then the links of the group's MangaDex
// copies, then one title search for the whole group. An error is returned only for what must end
// the run; trouble with a single series gives Skipped.
asio::awaitable<std::expected<Resolution, TamselError>> resolve(Run& run,
                                                                const TrackedSeries& series) {
  const std::int64_t now = run.in.now;
  auto cache = read_cache(run.db, series, now);
  if (!cache) co_return std::unexpected(database(std::move(cache.error())));
  if (cache->id) co_return Resolution{Resolved::Id, *cache->id};
  if (cache->lookups.empty()) co_return Resolution{Resolved::Unmatched};

  for (const records::SeriesRef& copy : cache->lookups) {
    if (copy.first.text != "mangadex") continue;
    // This copy's row is left as it was, so the next run looks it up again.
    if (!run.spend(1)) co_return Resolution{Resolved::Skipped};
    auto read = co_await mangadex::fetch_mangadex_entity(
        run.in.mangadex, copy.second.text, asio::experimental::as_tuple(asio::use_awaitable));
    auto& entity = std::get<1>(read);
    // The call can fail in two ways: the first part of the tuple reports that the operation itself
    // failed, the second holds the client's own error. Only in the second case is there an error
    // text to show. Either way the group is skipped without a title search.
    if (std::get<0>(read) || !entity) {
      std::string error =
          entity ? std::string("the MangaDex client failed") : sources::display(entity.error());
      run.in.warn(
          {"could not look up a MangaDex series' MyAnimeList id", "error", std::move(error)});
      co_return Resolution{Resolved::Skipped};
    }
    const auto id = stored_id(mangadex::mal_id_from_links(entity->attributes));
    // Written before the next request, so an id found here is kept even if the run fails later.
    if (auto stored = storage::upsert_mal_match(run.db, copy, id, now); !stored) {
      co_return std::unexpected(database(std::move(stored.error())));
    }
    if (id) co_return Resolution{Resolved::Id, static_cast<std::uint64_t>(*id)};
  }

  if (!run.spend(1)) co_return Resolution{Resolved::Skipped};
  // Comes after the budget check, so a run with nothing left does not wait. Searches run one after
  // another, so 25 of them take at least 27.5 seconds in pauses alone.
  co_await run.in.sleep(kSearchPause);
  const QueryPairs query{{"provider", "jikan"}, {"type", "manga"}, {"query", series.manga.title}};
  auto address = tamsel_url(run.in.client, "providers/search", query);
  if (!address) co_return std::unexpected(address.error());
  auto body = co_await tamsel_request(run.in.client, std::move(*address), net::HttpMethod::Get);
  if (!body) {
    const TamselError& error = body.error();
    // Given as a kind and not as an error, so the caller can stop searching and still push the
    // targets found so far.
    if (std::holds_alternative<errors::SlowDown>(error)) co_return Resolution{Resolved::SlowDown};
    // A refused search or a network failure concerns this series only, so it is logged and the run
    // goes on. A rejected token, an unusable address or an unreadable answer would hit the
    // following requests too and ends the run below.
    if (std::holds_alternative<errors::Refused>(error) ||
        std::holds_alternative<errors::Network>(error)) {
      run.in.warn({"Tamsel could not search MyAnimeList", "error", display(error)});
      co_return Resolution{Resolved::Skipped};
    }
    co_return std::unexpected(std::move(body.error()));
  }
  auto found = payloads::parse_found(*body);
  if (!found) co_return std::unexpected(unexpected_answer(found.error()));
  const auto id = stored_id(match_mal_id(series.manga.title, found->data.results));
  // The answer goes to all copies that were looked up, replacing an empty row the links step may
  // have just written. With no id, the fresh check time keeps the group from being searched again
  // for seven days.
  for (const records::SeriesRef& copy : cache->lookups) {
    if (auto stored = storage::upsert_mal_match(run.db, copy, id, now); !stored) {
      co_return std::unexpected(database(std::move(stored.error())));
    }
  }
  if (!id) co_return Resolution{Resolved::Unmatched};
  co_return Resolution{Resolved::Id, static_cast<std::uint64_t>(*id)};
}

// The answer to an addition or update: {"data": ListItem}, else Unexpected.
std::expected<payloads::ListItem, TamselError> read_tamsel_item_answer(std::string_view body) {
  auto item = payloads::parse_list_item(body);
  if (!item) return std::unexpected(unexpected_answer(item.error()));
  return std::move(*item);
}

// Sends a PATCH or POST and reads the item it answers with.
asio::awaitable<std::expected<void, TamselError>> send_item(const TamselClient& client,
                                                            std::string path,
                                                            net::HttpMethod method,
                                                            std::string body) {
  auto address = tamsel_url(client, path);
  if (!address) co_return std::unexpected(address.error());
  auto answer = co_await tamsel_request(client, std::move(*address), method, std::move(body));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // The item is read only to check the form of the answer and is then dropped; push does not need
  // it, since no later target has the same id.
  if (auto item = read_tamsel_item_answer(*answer); !item) {
    co_return std::unexpected(std::move(item.error()));
  }
  co_return std::expected<void, TamselError>{};
}

// Adds the target to the list: its details from the provider, then the new item.
asio::awaitable<std::expected<void, TamselError>> add_item(Run& run, const PushTarget& target,
                                                           const std::string& today) {
  // Needs two requests, which is why push charges 2 for it. The details serve twice: their facts
  // decide status, progress and dates, and the details themselves are written into the new item's
  // body.
  const QueryPairs query{
      {"provider", "jikan"}, {"type", "manga"}, {"external_id", std::to_string(target.mal_id)}};
  auto address = tamsel_url(run.in.client, "providers/item", query);
  if (!address) co_return std::unexpected(address.error());
  auto answer = co_await tamsel_request(run.in.client, std::move(*address), net::HttpMethod::Get);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto details = payloads::parse_item_details(*answer);
  if (!details) co_return std::unexpected(unexpected_answer(details.error()));
  const auto body =
      new_item_body(target.mal_id, target.status, target.progress, details->facts, today);
  std::string text = payloads::write_creation_body(body, *details);
  co_return co_await send_item(run.in.client, item_path(run.in.list), net::HttpMethod::Post,
                               std::move(text));
}

// The pushes: items read once, then each target updated, added, or left alone, and recorded.
asio::awaitable<SummaryResult> push(Run& run, std::vector<PushTarget> targets) {
  auto items = co_await fetch_tamsel_items(run.in.client, run.in.list);
  if (!items) {
    // Nothing has been sent or recorded yet, so the targets all come up again in the next run.
    if (std::holds_alternative<errors::SlowDown>(items.error())) {
      run.summary.incomplete = true;
      co_return run.summary;
    }
    co_return std::unexpected(std::move(items.error()));
  }
  std::unordered_map<std::string, payloads::ListItem> index;
  // Keyed by the id as text, which is why targets are looked up by their decimal form. If two
  // items share an id, the later one wins.
  for (auto& item : *items) index.insert_or_assign(item.external_id, std::move(item));
  const std::string today = payloads::today_date(run.in.now);

  for (const PushTarget& target : targets) {
    // Targets from here on are not recorded, so they still differ from the ledger and return in
    // the next run.
    if (run.budget == 0) {
      run.summary.incomplete = true;
      co_return run.summary;
    }
    // Starts out as success. A target whose item needs no change, or one too old to be added,
    // therefore passes the checks below without a request and is recorded with no counter raised.
    std::expected<void, TamselError> sent;
    std::uint64_t* counter = nullptr;
    const auto on_list = index.find(std::to_string(target.mal_id));
    if (on_list != index.end()) {
      const auto changes = item_changes(on_list->second, target.status, target.progress, today);
      if (changes) {
        // The result can be ignored, because the budget was found to be above 0 at the top of the
        // loop.
        run.spend(1);
        const std::string path = fmt::format("{}/{}", item_path(run.in.list), on_list->second.id);
        std::string body = payloads::write_update_body(*changes);
        sent = co_await send_item(run.in.client, path, net::HttpMethod::Patch, std::move(body));
        counter = &run.summary.updated;
      }
    } else if (target.last_activity >= run.in.add_since) {
      run.spend(2);
      sent = co_await add_item(run, target, today);
      counter = &run.summary.added;
    }
    if (!sent) {
      // Returns before the target is recorded, so this same push is tried again next time.
      if (std::holds_alternative<errors::SlowDown>(sent.error())) {
        run.summary.incomplete = true;
        co_return run.summary;
      }
      // A refusal falls through to the recording below. Without that, the same rejected change
      // would be sent on each run; now it waits until the progress or status differs.
      if (!is_refusal(sent.error())) co_return std::unexpected(std::move(sent.error()));
      run.in.warn({"Tamsel refused an item", "mal", std::to_string(target.mal_id)});
    } else if (counter) {
      ++*counter;
    }
    // Every target's id came from the cache or through stored_id, so it fits.
    const auto mal = static_cast<std::int64_t>(target.mal_id);
    // Stores the progress as read, not as clamped for the item, because the ledger check in
    // run_tamsel_sync compares the same unclamped value. It is written after each target, so a
    // later failure does not undo earlier ones.
    if (auto recorded = storage::record_tamsel_push(run.db, mal, target.progress, target.status);
        !recorded) {
      co_return std::unexpected(database(std::move(recorded.error())));
    }
  }
  co_return run.summary;
}

}  // namespace

asio::awaitable<SummaryResult> run_tamsel_sync(storage::LibraryDatabase& db, SyncInputs inputs) {
  // The look-up cache's age test subtracts from it.
  inputs.now = std::max<std::int64_t>(inputs.now, 0);
  Run run{db, inputs};
  auto ledger = storage::list_tamsel_pushed(db);
  if (!ledger) co_return std::unexpected(database(std::move(ledger.error())));
  auto groups = gather_tamsel_candidates(db);
  if (!groups) co_return std::unexpected(database(std::move(groups.error())));

  std::vector<PushTarget> targets;
  for (const TrackedSeries& series : *groups) {
    auto resolved = co_await resolve(run, series);
    if (!resolved) co_return std::unexpected(std::move(resolved.error()));
    if (resolved->kind == Resolved::SlowDown) {
      // Ends only the search; the targets merged so far still go on to the push.
      run.summary.incomplete = true;
      break;
    }
    if (resolved->kind == Resolved::Unmatched) ++run.summary.unmatched;
    if (resolved->kind != Resolved::Id) continue;
    merge_target(targets, {resolved->id, series.progress, series.status, series.at});
  }
  // Also true when the very last group took the last request, since push could then send nothing.
  if (run.budget == 0) run.summary.incomplete = true;

  // Has to follow the merge, because the ledger holds merged values: a single group at 9 would
  // look different from a recorded 12. A change of status alone is enough to keep a target.
  std::erase_if(targets, [&](const PushTarget& target) {
    const auto pushed = ledger->find(static_cast<std::int64_t>(target.mal_id));
    return pushed != ledger->end() && pushed->second.progress == target.progress &&
           pushed->second.status == target.status;
  });
  // Saves reading the list's items when there is nothing to push.
  if (targets.empty()) co_return run.summary;
  co_return co_await push(run, std::move(targets));
}

}  // namespace velpra::tamsel
