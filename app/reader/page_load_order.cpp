/*
 * Works out which pages to load and in what order, from the values passed in alone.
 * `page_load_list` starts with the pages from `preload_window`, adds the rest by distance while
 * the overview is open, and ends with retries. A shared `listed` table keeps each page at the
 * first place it earned.
 */
#include "app/reader/page_load_order.h"

#include <algorithm>
#include <limits>

namespace velpra::ui::reader {

namespace {

// The values are unsigned, so 3 − 5 would wrap to a huge distance; the smaller is taken from the
// larger.
std::uint32_t load_order_distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::vector<std::uint32_t> preload_window(std::uint32_t start, std::uint32_t end,
                                          std::uint32_t count, std::uint32_t ahead) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = start; i < end && i < count; ++i) out.push_back(i);
  // Widened so that end + ahead never wraps.
  const std::uint64_t ahead_end = std::min<std::uint64_t>(std::uint64_t{end} + ahead, count);
  for (std::uint64_t i = end; i < ahead_end; ++i) out.push_back(static_cast<std::uint32_t>(i));
  for (std::uint32_t behind = 1; behind <= kPagesBehind && behind <= start; ++behind) {
    // `start` may lie past the end: with start 11 and count 10, page 10 is dropped and page 9
    // kept.
    if (start - behind < count) out.push_back(start - behind);
  }
  return out;
}

std::vector<std::uint32_t> page_load_list(const PageLoadListInput& input) {
  const auto count = static_cast<std::uint32_t>(
      std::min<std::size_t>(input.slots.size(), std::numeric_limits<std::uint32_t>::max()));
  const std::uint32_t shown = input.end > input.start ? input.end - input.start : 0;
  // A spread with 2 ahead loads 4 further pages. An empty range counts as one page, so preloading
  // still works before anything is shown.
  const std::uint64_t ahead_wide =
      std::uint64_t{input.preload_ahead} * std::max<std::uint32_t>(shown, 1);
  const auto ahead = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(ahead_wide, std::numeric_limits<std::uint32_t>::max()));

  std::vector<std::uint32_t> list;
  std::vector<bool> listed(count, false);
  auto add = [&](std::uint32_t page) {
    if (page >= count || listed[page]) return;
    listed[page] = true;
    list.push_back(page);
  };
  for (std::uint32_t page : preload_window(input.start, input.end, count, ahead)) add(page);

  if (input.overview_open && count > 0) {
    std::vector<std::uint32_t> rest;
    for (std::uint32_t page = 0; page < count; ++page) {
      if (!listed[page]) rest.push_back(page);
    }
    // `rest` is in ascending order and the sort is stable, so at current page 5 page 4 stays
    // before page 6.
    std::stable_sort(rest.begin(), rest.end(), [&](std::uint32_t a, std::uint32_t b) {
      return load_order_distance(a, input.current) < load_order_distance(b, input.current);
    });
    for (std::uint32_t page : rest) add(page);
  }

  for (std::uint32_t page : input.retry) {
    // Must come before the slot is read, as a retried number may be outside the chapter.
    if (page >= count) continue;
    const auto& state = input.slots[page].state;
    if (std::holds_alternative<PageSlot::NotLoaded>(state) ||
        std::holds_alternative<PageSlot::Loading>(state)) {
      add(page);
    }
  }
  return list;
}

}  // namespace velpra::ui::reader
