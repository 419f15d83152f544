/*
 * Works out which pages are on screen, turns that into a list of wanted pages and keeps a small
 * set of load tasks running for it. Scheduling first reconciles flags, slots and tasks, then
 * collects requests for the free places and starts them. A finished load returns to the reader
 * through `apply_page_result`, carrying the key of the chapter it was started for. The tasks are
 * owned by the page list's `loads` map, and removing one cancels its load. The next chapter's page
 * list and first pages are fetched along a separate path with tasks of their own.
 */
#include "app/reader/loads.h"

#include <algorithm>

#include "app/data/queries.h"
#include "app/reader/labels.h"
#include "app/reader/page_load_order.h"
#include "app/reader/results.h"
#include "framework/log/log.h"

namespace velpra::ui::reader {

namespace {

constexpr std::string_view kLoadsLogTarget = "velpra::ui::reader";

using velpra::settings::ReaderMode;
using velpra::settings::SpreadMode;

// Any mode other than paged counts as a strip, so a newly added mode is laid out by page tops
// unless this changes.
bool strip_layout(const ReaderSettings& settings) { return settings.mode != ReaderMode::Paged; }

// Drops the page it gets: a preloaded page has no slot in the open chapter, so a failure has
// nowhere to show and goes to the debug log.
fw::Task<void> next_chapter_preload_task(fw::Task<PageLoadResult> loading) {
  PageLoadResult result = co_await std::move(loading);
  if (!result) {
    fw::log::debug(kLoadsLogTarget, "the next chapter's page did not preload error={}",
                   result.error());
  }
}

// Takes its arguments by value because they must live in the coroutine's frame across the wait.
// The key is the one from when the load began, which lets a result for a chapter left meanwhile be
// told apart.
fw::Task<void> page_load_task(fw::WeakEntity<Reader> self, fw::AsyncApp app,
                              fw::Task<PageLoadResult> loading, data::PagesKey key,
                              std::uint32_t index) {
  PageLoadResult result = co_await std::move(loading);
  // The handle is weak, so the reader may be gone by now; the failed update is then ignored and
  // the result dropped.
  static_cast<void>(self.update(app, [&](Reader& reader, fw::Context<Reader>& cx) {
    apply_page_result(reader, key, index, std::move(result), cx);
  }));
}

}  // namespace

bool is_wide_page(const Reader& reader, std::uint32_t index, bool detect) {
  if (!detect || !reader.open || !reader.open->page_list) return false;
  const PageList& list = *reader.open->page_list;
  // Both lists are indexed below, so the index must lie within both.
  if (index >= list.slots.size() || index >= list.pages.size()) return false;
  if (const auto* ready = std::get_if<PageSlot::Ready>(&list.slots[index].state)) {
    const float w = ready->page.size[0];
    const float h = ready->page.size[1];
    // The ratio must be exceeded: 2000 × 1000 is wide, 1100 × 1000 is not. A loaded page that is
    // not wide by size can still be wide by name below.
    if (w > 0 && h > 0 && w > h * kWideRatio) return true;
  }
  const auto* remote = std::get_if<records::PageImage::Remote>(&list.pages[index].image.value);
  if (!remote) return false;
  const std::string_view path = remote->url.pathname();
  if (!path.starts_with('/')) return false;
  const std::string_view name = path.substr(path.rfind('/') + 1);
  // Looks at the last path segment alone: "/a/p_w.jpg" matches, while "/a_w.b/p.jpg" and
  // "/a/p_wide.jpg" do not.
  return name.find(kWideNameMark) != std::string_view::npos;
}

bool single_pages_forced(const Reader& reader, const ReaderSettings& settings) {
  const ReaderSize& stage = reader.viewport.viewport_size;
  // A square stage, or one still at 0 × 0, is not portrait and forces nothing.
  return reader.responsive && stage.height > stage.width && settings.spread_when_wide;
}

// Edge samples are asked for under the same conditions in which `compute_spreads` can consult the
// pair marks; the two must change together.
PageLoadOptions page_load_flags(const Reader& reader, const ReaderSettings& settings) {
  return {.trim = settings.trim_margins,
          .edges = settings.mode == ReaderMode::Paged && settings.spread == SpreadMode::Auto &&
                   !single_pages_forced(reader, settings)};
}

// Walks the pages once from the front, so the spreads ascend, leave no gap and hold a page once;
// `visible_page_range` relies on that. With five pages in double mode and page 2 wide, the result
// is {0, 2}, {2, 3}, {3, 5}.
std::vector<Spread> compute_spreads(const Reader& reader, const ReaderSettings& settings) {
  std::vector<Spread> spreads;
  if (!reader.open || !reader.open->page_list) return spreads;
  const auto n = static_cast<std::uint32_t>(reader.open->page_list->pages.size());
  const bool detect = settings.detect_wide_pages;
  SpreadMode mode = settings.spread;
  if (single_pages_forced(reader, settings)) mode = SpreadMode::Single;
  const std::vector<std::uint8_t>& marks = reader.open->pair_marks.marks;
  std::uint32_t i = 0;
  // The first page stands alone and shifts the pairs by one. Without the check on `n`, an empty
  // chapter would get a spread for a page it lacks.
  if (mode == SpreadMode::DoubleOffset && n > 0) {
    spreads.push_back({0, 1});
    i = 1;
  }
  while (i < n) {
    std::uint32_t end = i + 1;
    if (mode != SpreadMode::Single && i + 1 < n && !is_wide_page(reader, i, detect) &&
        !is_wide_page(reader, i + 1, detect)) {
      // A mark on a page keeps it from joining the one before. The marks may be shorter than the
      // page list; a missing mark does not split.
      const bool split = mode == SpreadMode::Auto && i + 1 < marks.size() && marks[i + 1] != 0;
      if (!split) end = i + 2;
    }
    spreads.push_back({i, end});
    i = end;
  }
  return spreads;
}

std::pair<std::uint32_t, std::uint32_t> visible_page_range(const Reader& reader,
                                                           const ReaderSettings& settings) {
  if (!reader.open || !reader.open->page_list) return {0, 0};
  const auto n = static_cast<std::uint32_t>(reader.open->page_list->pages.size());
  if (n == 0) return {0, 0};
  if (strip_layout(settings)) {
    const std::vector<float>& tops = reader.zoom.page_tops;
    if (tops.empty()) return {0, std::min<std::uint32_t>(1, n)};
    // The scroll offset turns negative going down: offset -1500 on a 1200 high stage shows 1500 to
    // 2700. With tops 0, 1000, 2000, 3000 that gives pages 1 and 2, so {1, 3}.
    const float top = -reader.scroll.offset().y;
    const float bottom = top + reader.viewport.viewport_size.height;
    // The last page whose top is at most `at`: tops ascend.
    auto last_at = [&](float at) -> std::uint32_t {
      const auto past = std::upper_bound(tops.begin(), tops.end(), at);
      // Scrolled above the first top, the subtraction below would wrap around.
      if (past == tops.begin()) return 0;
      return static_cast<std::uint32_t>(past - tops.begin() - 1);
    };
    const std::uint32_t first = last_at(top);
    const std::uint32_t last = last_at(bottom);
    // The tops come from layout and may not match the page list in length, so both ends are held
    // within `n`.
    return {std::min(first, n - 1), std::min(last + 1, n)};
  }
  const std::vector<Spread> spreads = compute_spreads(reader, settings);
  if (spreads.empty()) return {reader.current_page, reader.current_page + 1};
  for (const Spread& spread : spreads) {
    // Since the spreads have no gaps, the first one ending past the current page contains it.
    if (spread.end > reader.current_page) return {spread.start, spread.end};
  }
  return {spreads.back().start, spreads.back().end};
}

std::vector<PageRequest> collect_page_requests(const PageList& list) {
  // Also keeps the subtraction below from wrapping should more loads than the limit be running.
  if (list.loads.size() >= kMaxRunningLoads) return {};
  std::vector<std::uint32_t> running;
  running.reserve(list.loads.size());
  for (const auto& [index, task] : list.loads) running.push_back(index);
  return pages_to_request(list.wanted, list.slots, list.pages, list.reload_marks, running,
                          kMaxRunningLoads - list.loads.size());
}

void schedule_page_loads(Reader& reader, fw::Context<Reader>& cx) {
  const ReaderSettings settings = reader.settings.get(cx);
  const auto [start, end] = visible_page_range(reader, settings);
  PageList* list = reader.open && reader.open->page_list ? &*reader.open->page_list : nullptr;
  const bool overview = reader.overview_open.get(cx);
  // Stored ahead of the early return, so it is current even while no page list exists.
  reader.overview_loads = overview;
  const PageLoadOptions flags = page_load_flags(reader, settings);
  if (!list) return;

  const bool trim_changed = flags.trim != list->load_trim;
  // Running loads carry the old flags, so a change of trim or newly needed edges cancels them.
  // Ready pages stay on show and are marked for reload, unless just the edges were missing and
  // they have them. Failed pages get another try when trim changed. Edges no longer needed do no
  // harm, so that case merely clears the flag.
  if (trim_changed || (flags.edges && !list->load_edges)) {
    list->load_trim = flags.trim;
    list->load_edges = flags.edges;
    list->loads.clear();
    for (std::size_t i = 0; i < list->slots.size(); ++i) {
      auto& state = list->slots[i].state;
      if (std::holds_alternative<PageSlot::Loading>(state)) {
        state = PageSlot::NotLoaded{};
      } else if (const auto* ready = std::get_if<PageSlot::Ready>(&state)) {
        if (trim_changed || !ready->page.edges) list->reload_marks[i] = true;
      } else if (trim_changed && std::holds_alternative<PageSlot::Failed>(state)) {
        state = PageSlot::NotLoaded{};
      }
    }
  } else if (!flags.edges && list->load_edges) {
    list->load_edges = false;
  }

  std::vector<std::uint32_t> wanted = page_load_list({.start = start,
                                                      .end = end,
                                                      .current = reader.current_page,
                                                      .preload_ahead = settings.preload_ahead,
                                                      .overview_open = overview,
                                                      .retry = list->retry,
                                                      .slots = list->slots});
  // Cancels loads that have gone out of reach, which frees their places for the requests collected
  // below.
  std::erase_if(list->loads, [&](const auto& entry) {
    return std::find(wanted.begin(), wanted.end(), entry.first) == wanted.end();
  });
  // Restores the rule that a loading slot has a running load; a cancelled page left as loading
  // would stay that way.
  for (std::uint32_t i = 0; i < list->slots.size(); ++i) {
    if (std::holds_alternative<PageSlot::Loading>(list->slots[i].state) && !list->loads.contains(i))
      list->slots[i].state = PageSlot::NotLoaded{};
  }
  // Must be stored before the next line, which reads `wanted` from the list.
  list->wanted = std::move(wanted);
  std::vector<PageRequest> requests = collect_page_requests(*list);
  reader.visible_range = {start, end};
  start_page_loads(reader, std::move(requests), cx);
}

void start_page_loads(Reader& reader, std::vector<PageRequest> requests, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list || !reader.page_loader) return;
  PageList& list = *reader.open->page_list;
  // Uses the flags stored by the last scheduling rather than the current settings, so loads
  // started between two schedulings match the running ones.
  const PageLoadOptions options{.trim = list.load_trim, .edges = list.load_edges};
  for (PageRequest& request : requests) {
    // Copied out because the request is moved into the loader below.
    const std::uint32_t index = request.index;
    if (index >= list.slots.size()) continue;
    fw::Task<PageLoadResult> loading = reader.page_loader(std::move(request), options,
                                                          cx.app().to_async());
    fw::Task<void> task = cx.spawn(
        [loading = std::move(loading), key = reader.open->pages_key, index](
            fw::WeakEntity<Reader> self, fw::AsyncApp app) mutable {
          return page_load_task(std::move(self), std::move(app), std::move(loading),
                                std::move(key), index);
        });
    // A page marked for reload keeps its slot, so its old picture stays visible until the new one
    // arrives.
    if (!list.reload_marks[index]) list.slots[index].state = PageSlot::Loading{};
    list.loads.insert_or_assign(index, std::move(task));
  }
}

void retry_failed_pages(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list) return;
  PageList& list = *reader.open->page_list;
  // Taken before the loop resets the states, after which no page would count as failed.
  list.retry = failed_page_indices(list.slots);
  for (std::uint32_t index : list.retry) {
    list.slots[index].state = PageSlot::NotLoaded{};
    // A failed page may lie outside the current wanted list, and requests are drawn from that list
    // alone.
    if (std::find(list.wanted.begin(), list.wanted.end(), index) == list.wanted.end())
      list.wanted.push_back(index);
  }
  start_page_loads(reader, collect_page_requests(list), cx);
  cx.notify();
}

void prefetch_next_chapter_page_list(Reader& reader, fw::App& app) {
  if (!reader.open || !reader.open->page_list || reader.next_pages_query) return;
  const auto n = static_cast<std::uint64_t>(reader.open->page_list->pages.size());
  // Summed in 64 bits so it cannot wrap. With 20 pages, index 16 gives 19 and waits, index 17
  // gives 20 and goes on.
  if (std::uint64_t{reader.current_page} + kNextListDistance < n) return;
  if (!reader.series_query) return;
  const auto series = reader.series_query->peek_data(app);
  if (!series) return;
  const auto& chapters = series->manifest.chapters;
  const std::size_t next = std::size_t{reader.open->chapter_index} + 1;
  if (next >= chapters.size()) return;
  const auto group = pick_chapter_group(chapters[next], reader.preferred_group);
  if (!group) return;
  reader.next_pages_query = data::observe_pages_query(
      data::pages_query(reader.source_id, reader.manga_id, chapters[next], *group, app), app);
}

void preload_next_chapter_pages(Reader& reader, fw::Context<Reader>& cx) {
  // Preloads already held mean the work was started, so repeated calls add nothing.
  if (!reader.next_preloads.empty() || !reader.next_pages_query || !reader.page_loader) return;
  const auto answer = reader.next_pages_query->peek_data(cx);
  if (!answer) return;
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  // At least one page is warmed even with `preload_ahead` at 0, and no more than the chapter has.
  const std::size_t count = std::min<std::size_t>(
      std::max<std::size_t>(settings.preload_ahead, 1), answer->pages.size());
  const PageLoadOptions flags = page_load_flags(reader, settings);
  for (std::size_t i = 0; i < count; ++i) {
    PageRequest request{static_cast<std::uint32_t>(i), answer->pages[i].image};
    // Held by the reader so that clearing the list cancels them. They are not in the `loads` map
    // and so do not count towards the limit on running loads.
    reader.next_preloads.push_back(cx.app().foreground().spawn(next_chapter_preload_task(
        reader.page_loader(std::move(request), flags, cx.app().to_async()))));
  }
}

}  // namespace velpra::ui::reader
