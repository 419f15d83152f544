#pragma once
// The order in which the reader asks for the pages of the open chapter: the pages on screen, the
// pages ahead, two behind, then (while the page overview is open) the rest of the chapter nearest
// first, then pages the user asked to fetch again. Pure; UI thread callers.

#include <cstdint>
#include <span>
#include <vector>

#include "app/reader/store/page_store.h"

namespace velpra::ui::reader {

// Pages kept before the visible range.
inline constexpr std::uint32_t kPagesBehind = 2;

// The visible pages start … end − 1, then end … end + ahead − 1, each only when below `count`,
// then start − 1 and start − 2 as far as they exist.
std::vector<std::uint32_t> preload_window(std::uint32_t start, std::uint32_t end,
                                          std::uint32_t count, std::uint32_t ahead);

struct PageLoadListInput {
  std::uint32_t start = 0;  // visible range, end exclusive
  std::uint32_t end = 0;
  std::uint32_t current = 0;  // the page being read
  std::uint8_t preload_ahead = 0;
  bool overview_open = false;
  std::span<const std::uint32_t> retry;  // pages the user asked to fetch again
  std::span<const PageSlot> slots;       // one per page: the page count is its length
};

// The reader's load list: the preload window with `preload_ahead` pages ahead per page on screen;
// with the overview open every other page, nearest the current page first (the earlier of two at
// one distance first); then each retried page that is not loaded or still loading. No page twice.
std::vector<std::uint32_t> page_load_list(const PageLoadListInput& input);

}  // namespace velpra::ui::reader
