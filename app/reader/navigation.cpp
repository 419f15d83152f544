/*
 * Turns pages, scrolls the stage and moves between chapters and volumes. In strip modes the place
 * is the scroll spring's target, compared with the laid-out page tops. In paged mode it is
 * current_page together with two flags, one for the second half of a split wide page and one for
 * the card at the chapter's end. Turning steps through these states before it leaves the chapter.
 * Chapter changes go through open_chapter_at, which saves progress and then replaces the route.
 */
#include "app/reader/navigation.h"

#include <array>
#include <charconv>
#include <fmt/format.h>

#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/marks.h"
#include "app/reader/saving.h"
#include "app/reader/timers.h"
#include "base/text/white_space.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {

namespace {

using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using velpra::settings::SpreadMode;

constexpr std::uint8_t kVertical = vorl::components::kVerticalAxis;
// The query keys that belong to the reader's own route. open_chapter_at drops them from the
// current query and keeps the others.
constexpr std::array<std::string_view, 5> kReaderParams = {"source", "manga", "chapter", "page",
                                                           "group"};

bool is_strip(const ReaderSettings& settings) { return settings.mode != ReaderMode::Paged; }

// Zero while no chapter or page list is loaded. Callers return on zero before they dereference
// reader.open or subtract one from the count.
std::uint32_t page_count_of(const Reader& reader) {
  if (!reader.open || !reader.open->page_list) return 0;
  return static_cast<std::uint32_t>(reader.open->page_list->pages.size());
}

// The last page whose top is at most the position; `current_page` before the first layout.
std::uint32_t page_at_position(const Reader& reader, float position) {
  // The tops must be in ascending order for the binary search. With tops 0, 1000 and 2100,
  // position 1000 gives page 1 and position 999 gives page 0. A position above the first top also
  // gives 0.
  const auto& tops = reader.zoom.page_tops;
  if (tops.empty()) return reader.current_page;
  const auto past = std::upper_bound(tops.begin(), tops.end(), position);
  return past == tops.begin() ? 0 : static_cast<std::uint32_t>(past - tops.begin() - 1);
}

// The distance is taken from the spring's target, not from what is on screen. With a scroll to
// 1000 still running, a call for 2100 adds 1100 and ends at 2100.
void scroll_stage_to(Reader& reader, float position, fw::Window& window, fw::Context<Reader>& cx) {
  const float delta = position - stage_position(reader, cx);
  vorl::components::spring_scroll_by(window, cx, reader.scroll, kVertical, delta,
                                     kReaderSpringSpeed, cx.entity_id());
}

// The spring is cancelled first, as one still running could move the stage away from the top
// again.
void reset_stage_scroll(Reader& reader, fw::Context<Reader>& cx) {
  vorl::components::cancel_spring_scroll(cx, reader.scroll);
  reader.scroll.set_offset({0, 0});
}

bool singles_shown(const Reader& reader, const ReaderSettings& settings) {
  return settings.spread == SpreadMode::Single || single_pages_forced(reader, settings);
}

// Needs an open chapter with a page list. A page that is not loaded yet, or has no size, counts as
// not wide, so it is turned as a whole.
bool ready_and_wide(const Reader& reader, std::uint32_t index) {
  const PageList& list = *reader.open->page_list;
  if (index >= list.slots.size()) return false;
  const auto* ready = std::get_if<PageSlot::Ready>(&list.slots[index].state);
  if (!ready) return false;
  const float w = ready->page.size[0];
  const float h = ready->page.size[1];
  return w > 0 && h > 0 && w > h * kWideRatio;
}

// The index of the spread holding `page`; the last one when none does.
std::size_t spread_holding(const std::vector<Spread>& spreads, std::uint32_t page) {
  // A spread's end is exclusive. With spreads 0-1, 1-3 and 3-5, page 2 is in the second, the first
  // whose end is greater than 2. The list must not be empty, because size() - 1 would wrap.
  for (std::size_t i = 0; i < spreads.size(); ++i) {
    if (spreads[i].end > page) return i;
  }
  return spreads.size() - 1;
}

}  // namespace

void go_to_page(Reader& reader, std::uint32_t index, fw::Window& window, fw::Context<Reader>& cx) {
  static_cast<void>(window);
  const std::uint32_t n = page_count_of(reader);
  if (n == 0) return;
  // An index past the end goes to the last page: 50 in a chapter of 20 pages becomes 19.
  const std::uint32_t page = std::min(index, n - 1);
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  if (is_strip(settings)) {
    // The strip is not scrolled here. The anchor names the page and an offset of 0 into it, which
    // works without any laid-out page tops.
    reader.zoom.page_anchor = PageAnchor{page, 0.0f};
  } else {
    const auto spreads = compute_spreads(reader, settings);
    const std::uint32_t start = spreads.empty() ? page : spreads[spread_holding(spreads, page)].start;
    // Has to run before note_page_changed, as it compares with the page being left. Going from
    // page 3 to page 4 of the same spread keeps the scroll, since the spread still starts at 3.
    if (start != reader.current_page && settings.reset_scroll_on_turn) reset_stage_scroll(reader, cx);
  }
  note_page_changed(reader, page, cx);
}

// In paged mode a wide last page takes four turns when split: second half, end card, next chapter
// would follow the first half in that order. The checks below run from the last of these states to
// the first, so each turn makes one step.
void turn_forward(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const std::uint32_t n = page_count_of(reader);
  if (n == 0) return;
  reader.last_turn_at = cx.app().now();
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  if (is_strip(settings)) {
    const float position = stage_position(reader, cx);
    // The next page is worked out from the scroll target, so a second turn during a running scroll
    // goes one page further.
    const std::uint32_t next = page_at_position(reader, position) + 1;
    if (next < n) {
      if (reader.zoom.page_tops.empty()) {
        go_to_page(reader, next, window, cx);
      } else {
        scroll_stage_to(reader, reader.zoom.page_tops[next], window, cx);
      }
      return;
    }
    // On the last page the chapter is left only once the view's lower edge, its height plus the
    // position, has passed the strip by kEndCardRoom. Until then a turn scrolls to the bottom.
    if (!reader.zoom.page_tops.empty() &&
        reader.viewport.viewport_size.height + position >= reader.strip_height + kEndCardRoom) {
      open_next_chapter(reader, cx);
    } else {
      scroll_stage_to(reader, vorl::components::scroll_max(reader.scroll, kVertical), window, cx);
    }
    return;
  }
  if (reader.at_chapter_end) {
    open_next_chapter(reader, cx);
    return;
  }
  if (!reader.split_second_half && settings.split_wide && singles_shown(reader, settings) &&
      ready_and_wide(reader, reader.current_page)) {
    show_wide_page_half(reader, true, settings.reset_scroll_on_turn, cx);
    return;
  }
  const auto spreads = compute_spreads(reader, settings);
  const std::size_t at = spread_holding(spreads, reader.current_page);
  if (at + 1 < spreads.size()) {
    go_to_page(reader, spreads[at + 1].start, window, cx);
    return;
  }
  // The end card is a flag, not a page: current_page stays on the last spread, so turn_back only
  // has to clear the flag.
  reader.at_chapter_end = true;
  reset_stage_scroll(reader, cx);
  // Going back from the card and forward again calls this a second time, which mark_chapter_read's
  // once-per-reader check absorbs.
  mark_chapter_read(reader, cx);
  prefetch_next_chapter_page_list(reader, cx);
  cx.notify();
}

void turn_back(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const std::uint32_t n = page_count_of(reader);
  if (n == 0) return;
  reader.last_turn_at = cx.app().now();
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  // reader.open is set here, because a page count above zero requires it.
  const std::uint32_t chapter_index = reader.open->chapter_index;
  if (is_strip(settings)) {
    const float position = stage_position(reader, cx);
    const auto& tops = reader.zoom.page_tops;
    const auto& heights = reader.zoom.page_heights;
    const std::uint32_t c = page_at_position(reader, position);
    if (!tops.empty() && c < tops.size() && c < heights.size() && heights[c] > 0) {
      // How far into the page the view is, as a share of its height: top 1000, height 800 and
      // position 1200 give 0.25. Above kStepBackFraction the turn returns to the top of this page,
      // otherwise it goes to the page before. The height test above prevents a division by zero.
      const float above = std::max(0.0f, (position - tops[c]) / heights[c]);
      if (above > kStepBackFraction) {
        scroll_stage_to(reader, tops[c], window, cx);
        return;
      }
    }
    if (c > 0) {
      // Before the first layout there are no tops to scroll to, and c is simply current_page, so
      // the move goes through an anchor instead.
      if (tops.empty() || c - 1 >= tops.size()) {
        go_to_page(reader, c - 1, window, cx);
      } else {
        scroll_stage_to(reader, tops[c - 1], window, cx);
      }
    } else if (chapter_index > 0) {
      // Going back from the first page opens the previous chapter at its end, so reading backwards
      // continues without a jump.
      open_chapter_at(reader, chapter_index - 1, true, cx);
    }
    return;
  }
  if (reader.at_chapter_end) {
    reader.at_chapter_end = false;
    cx.notify();
    return;
  }
  const bool singles = singles_shown(reader, settings);
  if (reader.split_second_half && settings.split_wide && singles &&
      ready_and_wide(reader, reader.current_page)) {
    show_wide_page_half(reader, false, settings.reset_scroll_on_turn, cx);
    return;
  }
  const auto spreads = compute_spreads(reader, settings);
  const std::size_t at = spread_holding(spreads, reader.current_page);
  if (at > 0) {
    const std::uint32_t start = spreads[at - 1].start;
    // Comes before split_second_half is set, so the value chosen below stands whatever this call
    // does to the flag.
    go_to_page(reader, start, window, cx);
    // A wide page is entered from behind at its second half.
    reader.split_second_half = settings.split_wide && singles && ready_and_wide(reader, start);
    return;
  }
  if (chapter_index > 0) open_chapter_at(reader, chapter_index - 1, true, cx);
}

// With right-to-left reading the next page lies to the left, so right turns back. turn_left
// mirrors this, and the two must stay opposite.
void turn_right(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  if (reader.settings.get_untracked(cx).direction == ReadingDirection::RightToLeft) {
    turn_back(reader, window, cx);
  } else {
    turn_forward(reader, window, cx);
  }
}

void turn_left(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  if (reader.settings.get_untracked(cx).direction == ReadingDirection::RightToLeft) {
    turn_forward(reader, window, cx);
  } else {
    turn_back(reader, window, cx);
  }
}

// Returns where a running scroll will end, not the offset on screen. Turns and end checks
// therefore agree during an animation.
float stage_position(const Reader& reader, fw::App& app) {
  return vorl::components::spring_scroll_target(app, reader.scroll, kVertical);
}

// The strip test is the same as the one turn_forward uses to leave the chapter, so the two need to
// change together. Before the first layout the card counts as out of view.
bool end_card_in_view(const Reader& reader, const ReaderSettings& settings, fw::App& app) {
  if (!is_strip(settings)) return reader.at_chapter_end;
  if (reader.zoom.page_tops.empty()) return false;
  const float position = stage_position(reader, app);
  return reader.viewport.viewport_size.height + position >= reader.strip_height + kEndCardRoom;
}

// Does nothing when the series is not loaded or the index is past its list, so callers may pass an
// unchecked index.
void open_chapter_at(Reader& reader, std::size_t index, bool at_end, fw::Context<Reader>& cx) {
  const auto series = reader.series_query ? reader.series_query->peek_data(cx) : nullptr;
  if (!series || index >= series->manifest.chapters.size()) return;
  const std::string chapter = series->manifest.chapters[index].id.text;
  // Queued before the route changes, so the old chapter's place lands first.
  save_reading_progress(reader, cx);
  if (auto router = reader.router.lock()) {
    const vorl::router::Location current = router->location();
    // Pages in the route count from 1, which leaves 0 free to ask for the chapter's end.
    vorl::router::Location target =
        reader_route_path(reader.source_id, reader.manga_id, chapter, at_end ? 0u : 1u);
    std::string kept;
    std::string_view rest = current.query;
    // Copies over the parameters that are not the reader's. From "source=a&page=3&tab=x" only
    // "tab=x&" is kept. A part without "=" is its own key, and empty parts are dropped. The views
    // point into the local copy of the location, which outlives the loop.
    while (!rest.empty()) {
      const std::size_t amp = rest.find('&');
      const std::string_view part = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      const std::string_view key = part.substr(0, part.find('='));
      if (part.empty() ||
          std::find(kReaderParams.begin(), kReaderParams.end(), key) != kReaderParams.end())
        continue;
      kept.append(part).push_back('&');
    }
    // The kept text is either empty or ends in "&", so the two join without a further separator.
    target.query = kept + target.query;
    // Replaced, not pushed: the reader is one history entry however many chapters it went
    // through, so one Escape goes back to where it was opened from.
    router->navigate(target, vorl::router::HistoryMode::replace(), cx);
  }
  // A new chapter brings the controls back unless the user has hidden them by mode. The hide timer
  // restarts even when they were already showing, giving them a full interval again.
  if (!reader.distraction_free && !reader.hide_everything) {
    if (!reader.controls_visible) {
      reader.controls_visible = true;
      cx.notify();
    }
    restart_controls_hide_timer(reader, cx);
  }
}

void open_next_chapter(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open) return;
  const auto series = reader.series_query ? reader.series_query->peek_data(cx) : nullptr;
  const std::size_t next = std::size_t{reader.open->chapter_index} + 1;
  if (series && next < series->manifest.chapters.size()) {
    open_chapter_at(reader, next, false, cx);
    return;
  }
  auto toast = vorl::components::toast_titled("", "You're caught up");
  toast = vorl::components::toast_with_description(std::move(toast), "This is the latest chapter.");
  toast.icon = "i-lucide-check-check";
  vorl::components::add_toast(std::move(toast), cx);
}

void page_down(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  const float max = vorl::components::scroll_max(reader.scroll, kVertical);
  // One unit of slack lets a position just short of the maximum, for example after rounding, count
  // as the bottom.
  if (stage_position(reader, cx) >= max - 1) {
    turn_forward(reader, window, cx);
    // turn_forward resets the scroll only if the setting asks for it. Without this reset the next
    // page could open at its bottom, and another press would skip past it.
    if (!is_strip(settings)) reset_stage_scroll(reader, cx);
    return;
  }
  vorl::components::spring_scroll_by(window, cx, reader.scroll, kVertical,
                                     kPageScrollFraction * reader.viewport.viewport_size.height,
                                     kReaderSpringSpeed, cx.entity_id());
}

void page_up(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  // Strips are left out, so paging up at the top of one never opens the previous chapter. Only
  // turn_back does that.
  if (stage_position(reader, cx) <= 1 && !is_strip(settings)) {
    turn_back(reader, window, cx);
    return;
  }
  vorl::components::spring_scroll_by(window, cx, reader.scroll, kVertical,
                                     -kPageScrollFraction * reader.viewport.viewport_size.height,
                                     kReaderSpringSpeed, cx.entity_id());
}

// With volumes 1, 1, 2, 2, 3 and current index 3, forward gives 4. Backward walks to index 2,
// where volume 2 begins, steps into volume 1 and follows it to its start at 0.
std::optional<std::size_t> find_volume_start(std::span<const records::Chapter> chapters,
                                             std::size_t current, bool forward) {
  if (current >= chapters.size()) return std::nullopt;
  const std::optional<std::string> volume = chapter_volume_text(chapters[current]);
  // Another volume than the current one's; with none, any volume at all.
  auto other = [&](std::size_t i) {
    const auto v = chapter_volume_text(chapters[i]);
    // From a chapter with a volume, one without counts as different. From a chapter without, its
    // unnumbered neighbours are passed over until a volume appears.
    return volume ? v != volume : v.has_value();
  };
  if (forward) {
    for (std::size_t i = current + 1; i < chapters.size(); ++i) {
      if (other(i)) return i;
    }
    return std::nullopt;
  }
  std::size_t b = current;
  while (b > 0 && !other(b - 1)) --b;
  // No different volume lies before the current chapter, so there is nowhere to go, even if the
  // current volume began earlier.
  if (b == 0) return std::nullopt;
  --b;
  const std::optional<std::string> run = chapter_volume_text(chapters[b]);
  while (b > 0 && chapter_volume_text(chapters[b - 1]) == run) --b;
  return b;
}

void open_adjacent_volume(Reader& reader, bool forward, fw::Context<Reader>& cx) {
  if (!reader.open) return;
  const auto series = reader.series_query ? reader.series_query->peek_data(cx) : nullptr;
  if (!series) return;
  if (const auto start =
          find_volume_start(series->manifest.chapters, reader.open->chapter_index, forward)) {
    open_chapter_at(reader, *start, false, cx);
  }
}

std::optional<std::uint32_t> parse_page_number(std::string_view text) {
  std::string_view digits = text::trim_white_space(text);
  // std::from_chars accepts no leading plus, so one is removed here. "+7" gives 7, while "+" alone
  // and "++7" are rejected.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Catches digits that do not fit: 4294967296 is one past the 32-bit maximum and gives no value.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void submit_page_jump(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const std::string typed = *reader.jump_input.read(cx).text;
  const std::uint32_t n = page_count_of(reader);
  const auto number = parse_page_number(typed);
  // Users type from 1 and go_to_page counts from 0. Zero parses as a number but is refused here.
  // After a refusal the input stays open with its text, ready to be corrected.
  if (number && *number >= 1 && *number <= n) {
    reader.jump_open.set(false, cx);
    vorl::components::update_input_text(reader.jump_input, cx, "");
    go_to_page(reader, *number - 1, window, cx);
    return;
  }
  auto toast = vorl::components::toast_titled("", "No such page");
  toast = vorl::components::toast_with_description_owned(
      std::move(toast), fmt::format("This chapter has pages 1 to {}.", n));
  toast.icon = "i-lucide-circle-alert";
  toast.color = vorl::theme::ColorRole::Error;  // a failure the user caused
  vorl::components::add_toast(std::move(toast), cx);
}

void close_reader(Reader& reader, fw::Context<Reader>& cx) {
  // Saved before any navigation, while the reader still holds its place.
  save_reading_progress(reader, cx);
  auto router = reader.router.lock();
  if (!router) return;
  if (router->can_go_back.get_untracked(cx)) {
    router->go(-1, cx);
  } else {
    // The series page takes the reader's entry: Back from it must not reopen the chapter.
    router->navigate(series_route_path(reader.source_id, reader.manga_id),
                     vorl::router::HistoryMode::replace(), cx);
  }
}

// Switches dimming and warmth off together and back on. With dim 30 and warmth 10, the first call
// remembers the pair and sets both to 0, and the next restores 30 and 10. If both are 0 and
// nothing was remembered, they stay 0.
void toggle_comfort_filters(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const ReaderSettings before = reader.settings.get_untracked(cx);
  std::array<std::uint8_t, 2> pair{0, 0};
  if (before.dim != 0 || before.warmth != 0) {
    reader.comfort_memory = {before.dim, before.warmth};
  } else {
    pair = reader.comfort_memory;
  }
  // Only these two fields of the defaults change. Copying the reader's whole settings would
  // overwrite defaults that differ from them.
  reader.default_settings.update(cx, [&](ReaderSettings& defaults) {
    defaults.dim = pair[0];
    defaults.warmth = pair[1];
  });
  // Pins a strip to the top of the current page before the new settings are applied.
  if (is_strip(before)) reader.zoom.page_anchor = PageAnchor{reader.current_page, 0.0f};
  ReaderSettings after = before;
  after.dim = pair[0];
  after.warmth = pair[1];
  reader.settings.set(after, cx);
  if (after.mode != before.mode || after.spread != before.spread)
    go_to_page(reader, reader.current_page, window, cx);
  schedule_page_loads(reader, cx);
  cx.notify();
}

}  // namespace velpra::ui::reader
