#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ranges>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/text/case_mapping.h"
#include "framework/app/idle.h"
#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/window/render_alone.h"

namespace vorl::components {

namespace {

struct SectionSlot {
  std::optional<fw::ElementStateStash> stash;
  std::optional<fw::FocusHandle> focus;
  std::optional<fw::EntityId> view_id;
  std::optional<fw::Entity<Measured>> measured;
  // Where the section's element states live, as its wrapper was last drawn.
  std::optional<fw::GlobalElementId> state_prefix;
  // Its stashed states were put back for a draw ahead: the window holds them until it is built,
  // or the end of the frame after that draw stashes them again.
  bool lent = false;
};

// Where the sections stand as counted: each one's height (measured, or the height counted for it)
// and where it and the run of placeholders from the first section up to it reach. Worked out
// again from the first section whose counted height changed, so a frame that measured nothing
// finds the sections in reach by a search instead of a pass over the page.
struct CountedLayout {
  std::vector<float> heights;
  std::vector<float> starts;   // each section's offset, the gaps before it included
  std::vector<float> leading;  // the block standing in for sections [0, i]: heights and gaps
  std::optional<float> estimate;  // the mean the sections not measured count at
  float gap = 0;
  std::uint64_t known = 0;  // the version of the last visit's heights it counted
  // Every counted height is at least zero (and the gap too): offsets and ends only grow.
  bool ordered = true;
};

struct PageState {
  std::vector<SectionSlot> slots;
  // The sections' measured heights, beside the slots: the frame's passes read these alone.
  std::vector<std::optional<float>> heights;
  std::uint64_t kind = 0;       // of the sections measured
  bool heights_changed = true;  // since the mean below was taken
  std::optional<float> mean;    // of the heights measured above zero
  CountedLayout counted;
  // The sections built by the last render, ascending: those whose states may be in the window.
  std::vector<std::size_t> live;
  // A flag a section for the frame being built; all clear between renders.
  std::vector<std::uint8_t> built;
  // The sections with a focus handle, by its id.
  std::unordered_map<fw::FocusId, std::size_t> focus_slots;
  std::optional<float> width;
  // The sections' heights when this scroll was last drawn (the leading ones, and the mean of all),
  // counted on until they are measured.
  std::vector<float> known_heights;
  std::optional<float> known_height;
  std::uint64_t known_version = 0;  // bumped as `known_heights` changes
  ScrollAreaHandle handle;
  bool borrowed = false;
  // The scroll offset last drawn, and whether the scroll last moved down the page.
  std::optional<float> last_offset;
  bool moving_down = true;
  // The last step's length, and when it was drawn.
  float last_step = 0;
  fw::Instant stepped_at{};
  // Waits for the frames after the scroll last drew to stop (`wait_for_rest`); the draw it then
  // asks for draws ahead for a step from rest, once between two steps.
  std::optional<fw::Task<void>> rest_wait;
  bool waiting_for_rest = false;
  bool rest_ask = false;
  bool rested = false;
};

// The exclusive borrow of a page state: a nested one is a re-entrancy fault.
class PageBorrow {
 public:
  explicit PageBorrow(PageState& state) : state_(state) {
    if (state_.borrowed) fw::diag::panic("the sectioned scroll's page state was re-entered");
    state_.borrowed = true;
  }
  ~PageBorrow() { state_.borrowed = false; }
  PageBorrow(const PageBorrow&) = delete;
  PageBorrow& operator=(const PageBorrow&) = delete;

 private:
  PageState& state_;
};

std::int32_t section_order_key(float v) {
  auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7fffffff) : bits;
}
bool order_ge(float a, float b) { return section_order_key(a) >= section_order_key(b); }
bool order_le(float a, float b) { return section_order_key(a) <= section_order_key(b); }

// At most this many sections past the overscan are readied while idle, one idle lane each.
constexpr std::uint32_t kPreparedSections = 6;

// Queues the readying of the sections past the built ones in the direction of the scroll, as far
// as one more overscan reaches; what was queued for the frame before is replaced or dropped.
template <class Height>
void prepare_ahead(const std::function<void(std::size_t, fw::App&)>& prepare,
                   const std::vector<std::uint8_t>& built,
                   std::pair<std::size_t, std::size_t> reached, const Height& height, float reach,
                   bool down, fw::EntityId owner, fw::App& app) {
  std::uint32_t lane = 0;
  float covered = 0;
  const auto queue = [&](std::size_t i) {
    if (covered >= reach) return false;
    covered += height(i);
    if (built[i]) return true;
    fw::post_idle(app, fw::IdleKey{owner, lane++}, [prepare, i](fw::App& a) { prepare(i, a); });
    return lane < kPreparedSections;
  };
  if (down) {
    for (std::size_t i = reached.second + 1; i < built.size() && queue(i); ++i) {
    }
  } else {
    for (std::size_t i = reached.first; i-- > 0 && queue(i);) {
    }
  }
  for (; lane < kPreparedSections; ++lane) fw::drop_idle(app, fw::IdleKey{owner, lane});
}

// At most this many sections past the overscan are drawn ahead while idle.
constexpr std::size_t kSectionsDrawnAhead = 4;

// A frame that draws the scroll this soon after a step, at the offset the step left (a section
// measured otherwise than counted, a full redraw), draws ahead as that step did: the next step
// is likely to come.
constexpr auto kStepKept = std::chrono::milliseconds(250);

// The frames after a step (a cover that arrived, a spinner) let go of what the step drew ahead,
// and a scroll starting again from rest would build its first step's sections in that step's
// frame. Once no frame has come for this long, the scroll draws once more and has them drawn
// ahead again while idle.
constexpr auto kRestQuiet = std::chrono::milliseconds(300);

// Until a span of kRestQuiet passes without a frame; then, when nothing is drawn ahead, the host
// draws again with `rest_ask` set.
fw::Task<void> wait_for_rest(fw::AsyncApp cx, std::weak_ptr<PageState> weak,
                             std::weak_ptr<const void> alive, fw::Window* window, fw::EntityId host,
                             std::uint64_t seen) {
  bool done = false;
  while (!done) {
    co_await cx.foreground().timer(kRestQuiet);
    if (alive.expired()) co_return;  // the window has closed
    static_cast<void>(cx.update([&](fw::App& app) {
      auto s = weak.lock();
      if (!s) {
        done = true;
        return;
      }
      if (window->frame_number() != seen) {
        seen = window->frame_number();
        return;
      }
      done = true;
      s->waiting_for_rest = false;
      if (window->views_drawn_ahead() > 0) return;
      s->rest_ask = true;
      app.notify(host);
    }));
  }
}

// The sections past the built ones, in the direction of the scroll, that the next step of the
// same length brings into reach (`reaches`): drawn ahead, the next frame replays them instead
// of drawing them.
template <class Reaches>
std::vector<std::size_t> sections_ahead(const std::vector<std::uint8_t>& built,
                                        std::pair<std::size_t, std::size_t> reached,
                                        const Reaches& reaches, bool down) {
  std::vector<std::size_t> out;
  const auto take = [&](std::size_t i) {
    if (out.size() == kSectionsDrawnAhead || !reaches(i)) return false;
    if (!built[i]) out.push_back(i);
    return true;
  };
  if (down) {
    for (std::size_t i = reached.second + 1; i < built.size() && take(i); ++i) {
    }
  } else {
    for (std::size_t i = reached.first; i-- > 0 && take(i);) {
    }
  }
  return out;
}

// A section to draw ahead, with its block's bounds as the frame lays it out: the width probe,
// drawn after the blocks in the content, asks for it there, in the context of a built one.
struct AheadSection {
  std::size_t index = 0;
  fw::AnyView view;
  fw::ElementId wrapper;
  float height = 0;
  std::optional<fw::Bounds> block;
};

// Right before a section is drawn ahead: the states stashed from its last visit go back to the
// window for that draw, as they would for a frame building it.
void lend_stash(const std::weak_ptr<PageState>& weak, std::size_t i, fw::Window& window) {
  auto s = weak.lock();
  if (!s || s->borrowed || i >= s->slots.size()) return;
  SectionSlot& slot = s->slots[i];
  if (!slot.stash || slot.stash->empty()) return;
  window.put_back_element_states(std::move(*slot.stash));
  slot.stash.reset();
  slot.lent = true;
}

// At the end of the frame after that draw: unless that frame built the section, its states go
// back to the slot (a frame that only drew a cover anew does not even render the scroll).
void reclaim_stash(const std::weak_ptr<PageState>& weak, std::size_t i, fw::Window& window) {
  auto s = weak.lock();
  if (!s || s->borrowed || i >= s->slots.size()) return;
  SectionSlot& slot = s->slots[i];
  if (!std::exchange(slot.lent, false)) return;
  if (!slot.stash && slot.state_prefix) slot.stash = window.take_element_states(*slot.state_prefix);
}

// How many sections of unknown height one frame builds while none has a height yet.
constexpr std::size_t kFreshSectionsPerFrame = 16;

// Placeholders within this many sections of a built one are blocks of their own.
constexpr std::size_t kSeparatePlaceholders = 16;

// The mean height of the sections measured with some height; none when there are none.
std::optional<float> estimated_section_height(const std::vector<std::optional<float>>& heights) {
  double sum = 0;
  std::size_t n = 0;
  for (const auto& height : heights) {
    if (height && *height > 0 && std::isfinite(*height)) {
      sum += *height;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return static_cast<float>(sum / static_cast<double>(n));
}

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool same_bits(std::optional<float> a, std::optional<float> b) {
  return a ? b && same_bits(*a, *b) : !b;
}

// Counts each section at its measured height, or else at the last visit's or `estimate`; with
// no estimate a section not measured adds its gap alone to the offsets. The offsets are worked
// out again from the first section whose count changed.
void count_sections(PageState& state, std::optional<float> estimate, float gap) {
  CountedLayout& c = state.counted;
  const auto& heights = state.heights;
  const std::size_t n = heights.size();
  const bool same_inputs =
      same_bits(c.estimate, estimate) && same_bits(c.gap, gap) && c.known == state.known_version;
  if (same_inputs && !state.heights_changed && c.heights.size() == n) return;
  std::size_t from = same_inputs ? std::min(c.heights.size(), n) : 0;
  c.heights.resize(n);
  bool ordered = gap >= 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float h = heights[i]                        ? *heights[i]
                    : i < state.known_heights.size() ? state.known_heights[i]
                                                      : estimate.value_or(0.0f);
    ordered = ordered && h >= 0;
    if (i < from && !same_bits(h, c.heights[i])) from = i;
    c.heights[i] = h;
  }
  c.starts.resize(n + 1);
  c.leading.resize(n);
  c.starts[0] = 0;
  for (std::size_t i = from; i < n; ++i) {
    const float y = c.starts[i];
    c.starts[i + 1] = heights[i] || estimate ? y + (c.heights[i] + gap) : y + gap;
    c.leading[i] = i == 0 ? c.heights[0] : c.leading[i - 1] + gap + c.heights[i];
  }
  c.estimate = estimate;
  c.gap = gap;
  c.known = state.known_version;
  c.ordered = ordered;
}

bool report_section_height(const std::shared_ptr<PageState>& state, std::size_t index,
                           float height) {
  PageBorrow borrow(*state);
  if (index >= state->heights.size()) return false;
  auto& cell = state->heights[index];
  if (cell && *cell == height) return false;
  cell = height;
  state->heights_changed = true;
  return true;
}

// What each scroll had when last drawn, by window and viewport size: its content width, the
// heights of its leading sections and their mean height. A page shown again (a switch from the
// sidebar) builds its first frame at that width and only what those heights put in view, instead
// of a frame without the parts that need the width. A stale one is mended by the first
// measurements.
struct KnownLayout {
  const fw::Window* window = nullptr;
  fw::ElementId id;
  fw::Size viewport;
  float width = 0;
  std::optional<float> section_height;
  std::vector<float> leading_heights;
  std::uint64_t kind = 0;  // of the sections measured
};
struct KnownLayouts {
  std::vector<KnownLayout> list;  // the latest last
};
constexpr std::size_t kKnownLayouts = 32;

std::optional<KnownLayout> known_layout(const fw::Window& window, const fw::ElementId& id,
                                        fw::App& app) {
  const auto* known = app.try_global<KnownLayouts>();
  if (!known) return std::nullopt;
  for (const auto& k : known->list) {
    if (k.window == &window && k.id == id && k.viewport == window.viewport_size()) return k;
  }
  return std::nullopt;
}

// The leading sections kept: those measured in a row from the top, over twice the window's height.
constexpr std::size_t kKnownLeading = 64;

// How many sections from the top count as leading: those measured in a row, up to twice the
// window's height.
std::size_t leading_sections(const std::vector<std::optional<float>>& heights,
                             float window_height) {
  std::size_t n = 0;
  float y = 0;
  for (const auto& height : heights) {
    if (!height || n >= kKnownLeading || y > 2 * window_height) break;
    ++n;
    y += *height;
  }
  return n;
}

// Runs on every render of a measured scroll: an unchanged layout is compared in place and
// allocates nothing.
void keep_layout(const fw::Window& window, const fw::ElementId& id, float width,
                 std::optional<float> section_height,
                 const std::vector<std::optional<float>>& slots, std::uint64_t kind, fw::App& app) {
  const std::size_t leading =
      leading_sections(slots, static_cast<float>(window.viewport_size().height));
  const auto same_leading = [&](const std::vector<float>& kept) {
    return kept.size() == leading &&
           std::equal(kept.begin(), kept.end(), slots.begin(),
                      [](float h, const std::optional<float>& slot) { return h == *slot; });
  };
  auto& list = app.global_or_default<KnownLayouts>().list;
  const auto same = std::ranges::find_if(
      list, [&](const KnownLayout& k) { return k.window == &window && k.id == id; });
  if (same != list.end()) {
    if (same->viewport == window.viewport_size() && same->width == width &&
        same->section_height == section_height && same->kind == kind &&
        same_leading(same->leading_heights)) {
      return;
    }
    list.erase(same);
  }
  std::vector<float> heights;
  heights.reserve(leading);
  for (std::size_t i = 0; i < leading; ++i) heights.push_back(*slots[i]);
  if (list.size() >= kKnownLayouts) list.erase(list.begin());
  list.push_back(KnownLayout{&window, id, window.viewport_size(), width, section_height,
                             std::move(heights), kind});
}

void report_content_width(const std::shared_ptr<PageState>& state, fw::EntityId host,
                          const fw::Bounds& bounds, fw::App& app) {
  bool changed = false;
  {
    PageBorrow borrow(*state);
    if (!state->width || *state->width != bounds.size.width) {
      state->width = bounds.size.width;
      changed = true;
    }
  }
  if (changed) app.notify(host);
}

struct ScrollHost {
  std::optional<SectionedScroll> props;
  fw::AnyElement render(fw::Window& window, fw::Context<ScrollHost>& cx);
};

fw::AnyElement ScrollHost::render(fw::Window& window, fw::Context<ScrollHost>& cx) {
  if (!props) return fw::AnyElement();
  fw::App& app = cx.app();
  const fw::EntityId host_id = cx.entity_id();
  SectionedScroll& p = *props;
  auto state = window.with_element_state<std::shared_ptr<PageState>>(
      fw::child_id(p.id, "sections"),
      [](std::optional<std::shared_ptr<PageState>> kept, fw::Window&) {
        auto s = kept ? *kept : std::make_shared<PageState>();
        return std::pair(s, s);
      });
  const ScrollAreaHandle handle = p.handle ? *p.handle : state->handle;

  std::optional<float> measured_width;
  {
    PageBorrow borrow(*state);
    if (!state->width && state->slots.empty()) {
      if (const auto known = known_layout(window, p.id, app)) {
        state->width = known->width;
        state->known_height = known->section_height;
        state->known_heights = known->leading_heights;
        state->kind = known->kind;
        ++state->known_version;
      }
    }
    measured_width = state->width;
  }
  SectionViews sections;
  // Eager lists name every section's view, so a replaced view resets its slot even out of view.
  std::optional<std::vector<fw::AnyView>> eager;
  if (auto* list = std::get_if<std::vector<fw::AnyView>>(&p.sections)) {
    eager = *list;
  } else if (auto* builder = std::get_if<std::shared_ptr<const SectionsBuilder>>(&p.sections)) {
    if (*builder) eager = (**builder)(p.id, measured_width, window, app);
  } else if (const auto& lazy = std::get<std::shared_ptr<const LazySectionsBuilder>>(p.sections)) {
    sections = (*lazy)(p.id, measured_width, window, app);
  }
  if (eager) {
    auto list = std::make_shared<const std::vector<fw::AnyView>>(std::move(*eager));
    sections.count = list->size();
    sections.view = [list](std::size_t i) { return (*list)[i]; };
  }

  const float gap = p.gap.value_or(0);
  std::vector<fw::AnyElement> elements;
  auto ahead_sections = std::make_shared<std::vector<AheadSection>>();
  {
    PageBorrow borrow(*state);
    auto& slots = state->slots;
    auto& heights = state->heights;
    const std::size_t n = sections.count;
    if (sections.kind != state->kind) {
      state->kind = sections.kind;
      for (auto& h : heights) h.reset();
      state->known_heights.clear();
      state->known_height.reset();
      ++state->known_version;
      state->heights_changed = true;
    }
    if (slots.size() != n) {
      for (std::size_t i = n; i < slots.size(); ++i) {
        if (slots[i].focus) state->focus_slots.erase(slots[i].focus->id());
      }
      slots.resize(n);
      heights.resize(n);
      state->built.resize(n, 0);
      state->heights_changed = true;
    }
    const auto adopt = [&](std::size_t i, const fw::AnyView& view) {
      SectionSlot& slot = slots[i];
      if (!slot.view_id || *slot.view_id != view.entity_id()) {
        if (slot.focus) state->focus_slots.erase(slot.focus->id());
        slot = SectionSlot{};
        slot.view_id = view.entity_id();
        if (heights[i]) {
          heights[i].reset();
          state->heights_changed = true;
        }
      }
    };
    if (sections.view &&
        !std::holds_alternative<std::shared_ptr<const LazySectionsBuilder>>(p.sections)) {
      for (std::size_t i = 0; i < n; ++i) adopt(i, sections.view(i));
    }
    // The first section holding a node of the focus path: every section built so far keeps a
    // handle.
    std::optional<std::size_t> anchor;
    if (const auto path = window.focus_path(); !path.empty()) {
      for (const fw::FocusId id : path) {
        const auto found = state->focus_slots.find(id);
        if (found != state->focus_slots.end() && (!anchor || found->second < *anchor)) {
          anchor = found->second;
        }
      }
    }
    const fw::ScrollHandle scroll = handle.scroll_handle();
    const float oy = scroll.offset().y;
    float vh = scroll.bounds().size.height;
    if (state->heights_changed) state->mean = estimated_section_height(heights);
    std::optional<float> estimate = state->mean;
    if (estimate) {
      // Measured now: what was known from the last visit has served.
      if (!state->known_heights.empty()) {
        state->known_heights.clear();
        ++state->known_version;
      }
      state->known_height.reset();
      if (state->width) {
        keep_layout(window, p.id, *state->width, estimate, heights, state->kind, app);
      }
    }
    const std::optional<float> first_estimate =
        state->known_height ? state->known_height : p.estimate;
    float overscan = p.overscan;
    // Not laid out yet: the window's height bounds what the first frame can show.
    if (!(vh > 0)) vh = static_cast<float>(window.viewport_size().height);
    if (!estimate && first_estimate && *first_estimate > 0) {
      estimate = first_estimate;
      // Nothing measured yet: the first frame builds only what the estimate puts in view, and the
      // sections' first measurements draw the host again, with the overscan.
      overscan = 0;
    }
    const float top = -oy - overscan;
    const float bottom = vh - oy + overscan;
    const bool build_all = window.accessibility_active();
    const auto unmeasured = [&](std::size_t i) {
      return i < state->known_heights.size() ? state->known_heights[i] : estimate.value_or(0.0f);
    };
    count_sections(*state, estimate, gap);
    state->heights_changed = false;
    const CountedLayout& counted = state->counted;

    // Flags a byte each: prepare_ahead reads them by index.
    auto& built = state->built;
    std::vector<std::size_t> built_list;  // ascending
    // The first and last section within the overscan.
    std::optional<std::pair<std::size_t, std::size_t>> reached;
    const auto in_reach = [&](std::size_t i) {
      const float y = counted.starts[i];
      if (!order_ge(y + counted.heights[i], top) || !order_le(y, bottom)) return false;
      reached = std::pair(reached ? reached->first : i, i);
      return true;
    };
    const auto near_anchor = [&](std::size_t i) {
      return anchor && (i > *anchor ? i - *anchor : *anchor - i) <= 1;
    };
    if (estimate && !build_all && counted.ordered) {
      // Every section counts at some height and offsets only grow: the sections in reach are
      // one run, found by search.
      const auto index = std::views::iota(std::size_t{0}, n);
      const auto position = [&](auto it) { return static_cast<std::size_t>(it - index.begin()); };
      const std::size_t first = position(std::ranges::partition_point(index, [&](std::size_t i) {
        return !order_ge(counted.starts[i] + counted.heights[i], top);
      }));
      const std::size_t end = position(std::ranges::partition_point(
          index, [&](std::size_t i) { return order_le(counted.starts[i], bottom); }));
      if (first < end) reached = std::pair(first, end - 1);
      const std::size_t from = anchor && *anchor > 0 ? *anchor - 1 : anchor.value_or(0);
      const std::size_t to = anchor ? std::min(n, *anchor + 2) : 0;
      for (std::size_t i = from; i < to && i < first; ++i) built_list.push_back(i);
      for (std::size_t i = first; i < end; ++i) built_list.push_back(i);
      for (std::size_t i = std::max({from, first, end}); i < to; ++i) built_list.push_back(i);
    } else {
      std::size_t fresh = 0;
      for (std::size_t i = 0; i < n; ++i) {
        bool build = build_all || near_anchor(i);
        if (heights[i] || estimate) {
          build = in_reach(i) || build;
        } else {
          // Nothing measured: a bounded number per frame, so a long page fills in over a few
          // frames instead of stalling one.
          build = build || fresh < kFreshSectionsPerFrame;
          fresh += build ? 1 : 0;
        }
        if (build) built_list.push_back(i);
      }
    }
    for (const std::size_t i : built_list) built[i] = 1;
    // Of a built section not measured yet: whether it lies wholly outside the viewport, in the
    // overscan, at the height counted for it.
    const auto unseen = [&](std::size_t i) {
      const float y = counted.starts[i];
      const float h = counted.heights[i];
      return estimate && !heights[i] && h > 0 && std::isfinite(h) &&
             (order_le(y + h, -oy) || order_ge(y, vh - oy));
    };
    float step = state->last_offset ? std::abs(oy - *state->last_offset) : 0;
    if (step > 0) {
      state->rested = false;
      state->rest_ask = false;
      state->moving_down = oy < *state->last_offset;
      state->last_step = step;
      state->stepped_at = app.now();
    } else if (app.now() - state->stepped_at < kStepKept) {
      step = state->last_step;
    } else if (std::exchange(state->rest_ask, false)) {
      // From rest, the next step is likely one like the last, the way the scroll last went (a
      // jump farther than a viewport is no wheel step); the first is taken to go down a
      // viewport. At an end there is only the way back.
      state->rested = true;
      step = state->last_step > 0 ? std::min(state->last_step, vh) : vh;
      if (!(oy < 0)) state->moving_down = true;
      if (!(oy > -scroll.max_offset().height)) state->moving_down = false;
    }
    if (!state->rested && !state->waiting_for_rest && !build_all) {
      state->waiting_for_rest = true;
      fw::AsyncApp cx = app.to_async();
      state->rest_wait = cx.foreground().spawn(
          wait_for_rest(cx, state, window.lifetime(), &window, host_id, window.frame_number()));
    }
    state->last_offset = oy;
    // A section drawn ahead is cached in the box the next frame gives it in the overscan, so
    // that frame replays it: its measured height, or the one counted for it.
    const auto ahead_box = [&](std::size_t i) { return heights[i] ? *heights[i] : unmeasured(i); };
    std::vector<std::size_t> ahead;
    if (!build_all && reached && step > 0 && estimate && counted.ordered) {
      const float next_top = top - step, next_bottom = bottom + step;
      ahead = sections_ahead(
          built, *reached,
          [&](std::size_t i) {
            const float y = counted.starts[i];
            return order_ge(y + counted.heights[i], next_top) && order_le(y, next_bottom);
          },
          state->moving_down);
    }
    if (sections.prepare && !build_all && reached) {
      prepare_ahead(
          sections.prepare, built, *reached,
          [&](std::size_t i) { return (heights[i] ? *heights[i] : unmeasured(i)) + gap; },
          p.overscan, state->moving_down, host_id, app);
    }
    // Sections built last frame and not now give their states to their slots, to be put back
    // when they are built again.
    for (const std::size_t i : state->live) {
      if (i >= n || built[i]) continue;
      SectionSlot& slot = slots[i];
      if (!slot.stash && slot.state_prefix) {
        slot.stash = window.take_element_states(*slot.state_prefix);
      }
    }
    // The section's measured view, made the first time, and the id of the block it is shown in.
    // Drawn in a box of `box_height`, a height that fills that box is kept without asking for a
    // frame: the layout it counts in stays as it is, and a frame drawn for it before the next
    // step would let go of what was drawn ahead.
    const auto measured_view = [&](std::size_t i, std::optional<float> box_height) {
      SectionSlot& slot = slots[i];
      const fw::AnyView view = sections.view(i);
      adopt(i, view);
      if (!slot.measured) {
        slot.measured = app.new_entity<Measured>(Measured{view});
      }
      slot.measured->update(app, [&](Measured& m, fw::Context<Measured>&) {
        m.notify = host_id;
        m.on_measure = [state, i, box_height](float, float height) {
          return report_section_height(state, i, height) && height != box_height;
        };
      });
      return fw::ElementId("section", static_cast<std::int64_t>(fw::to_u64(slot.measured->id())));
    };
    std::erase_if(ahead, [&](std::size_t i) {
      const float h = ahead_box(i);
      return !(h > 0) || !std::isfinite(h);
    });
    for (const std::size_t i : ahead) {
      const fw::ElementId wrapper = measured_view(i, ahead_box(i));
      fw::StyleRefinement box;
      box.width = fw::layout::percent(100);
      box.height = fw::layout::px(ahead_box(i));
      ahead_sections->push_back(
          AheadSection{i, fw::AnyView(*slots[i].measured).cached(box), wrapper, ahead_box(i), {}});
    }
    // Placeholders near the built sections are one block each; farther ones in a row stand in as
    // one block as high as they are with their gaps, so the layout holds a bounded number of
    // boxes however long the page is.
    const auto spacer = [&](std::size_t from, std::size_t to) {
      float h = counted.leading[to - 1];
      if (from > 0) {
        h = counted.heights[from];
        for (std::size_t i = from + 1; i < to; ++i) h = h + gap + counted.heights[i];
      }
      elements.push_back(fw::AnyElement(fw::div().w_full().h(fw::px(h)).flex_none()));
    };
    const auto placeholder = [&](std::size_t i) {
      fw::Div block = fw::div()
                          .id(fw::ElementId("section", -1 - static_cast<std::int64_t>(i)))
                          .w_full()
                          .h(fw::px(counted.heights[i]))
                          .flex_none();
      const auto at = std::find(ahead.begin(), ahead.end(), i);
      if (at != ahead.end()) {
        block = fw::Div(std::move(block).on_bounds(
            [list = ahead_sections, k = static_cast<std::size_t>(at - ahead.begin())](
                const fw::Bounds& bounds, fw::Window&, fw::App&) { (*list)[k].block = bounds; }));
      }
      elements.push_back(fw::AnyElement(std::move(block)));
    };
    const auto build = [&](std::size_t i) {
      SectionSlot& slot = slots[i];
      // A section coming into the overscan is cached in a box of the height counted for it: one
      // of the height it turns out to have is reused by the next frame instead of drawn again.
      // A section in view takes its content's height, as the page shows it exactly.
      const std::optional<float> box = heights[i] ? heights[i]
                                       : unseen(i)  ? std::optional<float>(unmeasured(i))
                                                    : std::nullopt;
      const auto wrapper_id = measured_view(i, box);
      slot.lent = false;  // its states serve this frame
      if (slot.stash) {
        window.put_back_element_states(std::move(*slot.stash));
        slot.stash.reset();
      }
      if (!slot.focus) {
        slot.focus.emplace();
        state->focus_slots.emplace(slot.focus->id(), i);
      }
      std::weak_ptr<PageState> weak = state;
      elements.push_back(fw::AnyElement(
          fw::Div(section_wrapper(*slot.measured, box)
                      .id(wrapper_id)
                      .track_focus(*slot.focus)
                      .on_bounds([weak, i](const fw::Bounds&, fw::Window& w, fw::App&) {
                        auto s = weak.lock();
                        if (!s || s->borrowed || i >= s->slots.size()) return;
                        s->slots[i].state_prefix = w.current_global_id();
                      }))));
    };
    std::size_t next = 0;  // the first section not placed yet
    for (std::size_t k = 0; k < built_list.size(); ++k) {
      const std::size_t b = built_list[k];
      const std::size_t near =
          std::max(next, b > kSeparatePlaceholders ? b - kSeparatePlaceholders : 0);
      if (near > next) spacer(next, near);
      for (next = near; next < b; ++next) placeholder(next);
      build(b);
      const std::size_t after = k + 1 < built_list.size() ? built_list[k + 1] : n;
      const std::size_t near_end = std::min(after, b + kSeparatePlaceholders + 1);
      for (next = b + 1; next < near_end; ++next) placeholder(next);
    }
    if (next < n) spacer(next, n);
    for (const std::size_t i : built_list) built[i] = 0;
    state->live = std::move(built_list);
  }

  // The width probe spans the content width.
  std::weak_ptr<PageState> weak = state;
  elements.push_back(fw::AnyElement(
      fw::div().absolute().top(fw::px(0)).left(fw::px(0)).right(fw::px(0)).h(fw::px(0)).on_bounds(
          [weak, host_id, ahead_sections](const fw::Bounds& bounds, fw::Window& w, fw::App& a) {
            // Where a built section's view would be: its block's place, in a block of its id.
            for (const auto& section : *ahead_sections) {
              if (!section.block) continue;
              const fw::Bounds box{section.block->origin,
                                   {section.block->size.width, section.height}};
              w.with_id(section.wrapper, [&] {
                const std::size_t i = section.index;
                w.draw_ahead(
                    section.view, box,
                    [weak, i](fw::Window& drawing) { lend_stash(weak, i, drawing); },
                    [weak, i](fw::Window& drawn) { reclaim_stash(weak, i, drawn); });
              });
            }
            if (auto s = weak.lock()) report_content_width(s, host_id, bounds, a);
          })));

  ScrollArea area(p.id);
  area.style = p.style;
  area.handle = handle;
  area.content = [gap](fw::Div d) { return fw::Div(std::move(d).gap(fw::px(gap))); };
  area.children = std::move(elements);
  return std::move(area).render(window, app);
}

}  // namespace

fw::Div section_wrapper(const fw::Entity<Measured>& measured, std::optional<float> height) {
  fw::AnyView section(measured);
  if (height) {
    fw::StyleRefinement box;
    box.width = fw::layout::percent(100);
    box.height = fw::layout::px(*height);
    section = section.cached(box);
  }
  return fw::Div(fw::div().w_full().relative().flex().flex_col().flex_none().child(
      std::move(section).into_element()));
}

fw::AnyElement Measured::render(fw::Window&, fw::Context<Measured>&) {
  fw::Div block = fw::div().relative().w_full().flex().flex_col();
  if (notify) {
    block = fw::Div(
        std::move(block).on_bounds([measure = on_measure, target = *notify](
                                       const fw::Bounds& bounds, fw::Window&, fw::App& app) {
          if (measure(bounds.size.width, bounds.size.height)) app.notify(target);
        }));
  }
  return fw::AnyElement(std::move(block).child(fw::AnyView(content).into_element()));
}

fw::AnyElement SectionedScroll::render(fw::Window& window, fw::App& app) && {
  // Kept without making the caller's view depend on it: a section measured or a wheel step
  // notifies the host, which then redraws alone or with what it is drawn in.
  auto host = window.with_element_state<fw::Entity<ScrollHost>>(
      fw::child_id(id, "host"), [&](std::optional<fw::Entity<ScrollHost>> kept, fw::Window&) {
        if (!kept) kept.emplace(app.new_entity<ScrollHost>(ScrollHost{}));
        fw::Entity<ScrollHost> copy = *kept;
        return std::pair(std::move(copy), std::move(*kept));
      });
  const bool alone = bounded;  // read before the props move into the host
  fw::StyleRefinement box;
  box.width = style.width;
  box.height = style.height;
  // In a panel's column the box takes the rest of the height, as the scroll itself would.
  box.flex_grow = style.flex_grow;
  box.flex_shrink = style.flex_shrink;
  box.flex_basis = style.flex_basis;
  box.min_height = style.min_height;
  host.update(app, [&](ScrollHost& h, fw::Context<ScrollHost>&) { h.props = std::move(*this); });
  if (!alone) return fw::AnyView(host).into_element();
  if (!fw::renders_alone(app, host.id())) fw::render_alone(app, host.id());
  // Its parent renders now, with what the sections are built from: the host does too.
  window.mark_view_dirty(host.id());
  return fw::AnyView(host).cached(box).into_element();
}

void capture_first_child_height(const std::vector<fw::Bounds>& children,
                                const std::shared_ptr<float>& cell) {
  if (!children.empty() && cell) *cell = children.front().size.height;
}

std::function<bool(const DirEntry&)> explorer_entry_filter(std::string query, bool folders_only) {
  return [query = std::move(query), folders_only](const DirEntry& entry) {
    if (entry.kind == EntryKind::Dir) return true;
    if (folders_only) return false;
    if (query.empty()) return true;
    return velpra::text::lowercase(entry.name).find(query) != std::string::npos;
  };
}

}  // namespace vorl::components
