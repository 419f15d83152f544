/*
 * Works out which pages share a spread when pairing is automatic, from the analysed edges of
 * neighbouring pages. update_spread_pairing judges each seam, picks a pairing offset for every run
 * of pages between wide ones, and stores the result as marks on the open chapter. compute_spreads
 * is run before and after the marks change, so that the spread being read can be kept together.
 */
#include "app/reader/view/pairing.h"

#include <algorithm>
#include <variant>

#include "app/reader/loads.h"
#include "app/reader/store/page_analysis_cache.h"

namespace velpra::ui::reader {

namespace {

// The pointer leads into the slot itself, so it holds only while that slot stays Ready with its
// edges. The index must be below the slot count.
const PageEdges* pairing_edges_of(const PageList& list, std::size_t index) {
  const auto* ready = std::get_if<PageSlot::Ready>(&list.slots[index].state);
  return ready && ready->page.edges ? &*ready->page.edges : nullptr;
}

bool pairing_size_known(const PageList& list, std::size_t index) {
  const auto* ready = std::get_if<PageSlot::Ready>(&list.slots[index].state);
  return ready && ready->page.size[0] > 0 && ready->page.size[1] > 0;
}

}  // namespace

bool automatic_pairing_applies(const Reader& reader, const ReaderSettings& settings) {
  return settings.mode == velpra::settings::ReaderMode::Paged &&
         settings.spread == velpra::settings::SpreadMode::Auto && reader.open &&
         reader.open->page_list && !single_pages_forced(reader, settings);
}

bool update_spread_pairing(Reader& reader, const ReaderSettings& settings) {
  if (!automatic_pairing_applies(reader, settings)) return false;
  const PageList& list = *reader.open->page_list;
  const std::size_t n = list.slots.size();
  const bool rtl = settings.direction == velpra::settings::ReadingDirection::RightToLeft;
  const bool detect = settings.detect_wide_pages;

  PairMarks::Inputs inputs{.analysed = 0, .right_to_left = rtl, .detect_wide = detect};
  for (std::size_t i = 0; i < n; ++i) {
    if (pairing_edges_of(list, i)) ++inputs.analysed;
  }
  PairMarks& pairing = reader.open->pair_marks;
  // Equal inputs mean the stored marks still stand; a newly analysed page, a turned reading
  // direction or a change in wide-page detection starts the work again.
  if (pairing.inputs == inputs) return false;

  // 0 undecided, 1 joined, 2 separate, for the seam after each page.
  std::vector<std::uint8_t> seams(n > 0 ? n - 1 : 0, 0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Left and right mean earlier and later in page order here; rtl tells pair_verdict the reading
    // direction.
    const PageEdges* left = pairing_edges_of(list, i);
    const PageEdges* right = pairing_edges_of(list, i + 1);
    if (!left || !right) continue;
    switch (pair_verdict(*left, *right, rtl)) {
      case PairVerdict::Joined:
        seams[i] = 1;
        break;
      case PairVerdict::Separate:
        seams[i] = 2;
        break;
      case PairVerdict::Undecided:
        break;
    }
  }

  std::vector<std::uint8_t> marks(n, 0);
  std::size_t s = 0;
  while (s < n) {
    if (is_wide_page(reader, static_cast<std::uint32_t>(s), detect)) {
      ++s;
      continue;
    }
    std::size_t end = s + 1;
    while (end < n && !is_wide_page(reader, static_cast<std::uint32_t>(end), detect)) ++end;
    // Counts joined (a) and separate (b) seams for pairing from the run's first page (0) or its
    // second (1). For pages 0 to 4 with seams 1 and 3 joined, 0 and 2 separate: a0=0, a1=2, b0=2,
    // b1=0. Then 0 < 2 and -2 < 2, so page 1 is marked and page 0 stands alone.
    int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    for (std::size_t seam = s; seam + 1 < end; ++seam) {
      const bool even = (seam - s) % 2 == 0;
      if (seams[seam] == 1) (even ? a0 : a1) += 1;
      if (seams[seam] == 2) (even ? b0 : b1) += 1;
    }
    if (a0 * 2 < a1 && a0 - b0 < a1 - b1 && end - s >= 2) marks[s + 1] = 1;
    s = end;
  }

  // Must come before the new marks are stored, or the old spread would be lost.
  const std::vector<Spread> before = compute_spreads(reader, settings);
  pairing.marks = std::move(marks);
  std::vector<Spread> after = compute_spreads(reader, settings);

  if (!reader.at_chapter_end && !before.empty()) {
    // Finds the first spread ending after the current page: with ends 1, 3, 5 and page 3, the one
    // ending at 5.
    const auto held = std::upper_bound(before.begin(), before.end(), reader.current_page,
                                       [](std::uint32_t page, const Spread& spread) {
                                         return page < spread.end;
                                       });
    const Spread old = held == before.end() ? before.back() : *held;
    bool known = true;
    for (std::uint32_t i = old.start; i < old.end && known; ++i) {
      known = pairing_size_known(list, i);
    }
    // The old spread is held only if every page in it has a known size.
    if (known) {
      std::vector<PageGroup> groups;
      groups.reserve(after.size());
      for (const Spread& spread : after) groups.emplace_back(spread.start, spread.end);
      groups = carve_page_group(groups, old.start, old.end);
      after.clear();
      for (const auto& [a, b] : groups) {
        after.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
      }
    }
  }
  // The stored marks flag the start of every final spread, not just the shifted runs.
  std::vector<std::uint8_t> starts(n, 0);
  for (const Spread& spread : after) {
    if (spread.start < n) starts[spread.start] = 1;
  }
  pairing.marks = std::move(starts);
  pairing.inputs = inputs;
  pairing.out_of_date = false;
  return true;
}

}  // namespace velpra::ui::reader
