#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ranges>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/text/case_mapping.h"
#include "framework/diag/panic.h"
#include "framework/element/div.h"

namespace vorl::components {

namespace {

struct SectionSlot {
  std::optional<fw::ElementStateStash> stash;
  std::optional<fw::FocusHandle> focus;
  std::optional<fw::EntityId> view_id;
  std::optional<fw::Entity<Measured>> measured;
  // Where the section's element states live, as its wrapper was last drawn.
  std::optional<fw::GlobalElementId> state_prefix;
};

// Where the sections stand: each one's offset, the gaps before it included (a section not
// measured yet adds its gap alone).
// Worked out again from the first section whose height changed, so a frame that measured nothing
// finds the sections in reach by a search instead of a pass over the page.
struct CountedLayout {
  std::vector<float> heights;  // measured, or 0
  std::vector<float> starts;
  float gap = 0;
  std::size_t unmeasured = 0;
  // Every height is at least zero (and the gap too): offsets and ends only grow.
  bool ordered = true;
};

struct PageState {
  std::vector<SectionSlot> slots;
  // The sections' measured heights, beside the slots: the frame's passes read these alone.
  std::vector<std::optional<float>> heights;
  bool heights_changed = true;  // since `counted` was worked out
  CountedLayout counted;
  // The sections built by the last render, ascending: those whose states may be in the window.
  std::vector<std::size_t> live;
  // A flag a section for the frame being built; all clear between renders.
  std::vector<std::uint8_t> built;
  // The sections with a focus handle, by its id.
  std::unordered_map<fw::FocusId, std::size_t> focus_slots;
  std::optional<float> width;
  ScrollAreaHandle handle;
  bool borrowed = false;
  // The host the slots' measuring views report to.
  std::optional<fw::EntityId> host;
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

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Counts each section at its measured height; one not measured adds its gap alone to the
// offsets after it. The offsets are worked out again from the first section whose height changed.
void count_sections(PageState& state, float gap) {
  CountedLayout& c = state.counted;
  const auto& heights = state.heights;
  const std::size_t n = heights.size();
  const bool same_gap = same_bits(c.gap, gap);
  if (same_gap && !state.heights_changed && c.heights.size() == n) return;
  std::size_t from = same_gap ? std::min(c.heights.size(), n) : 0;
  c.heights.resize(n);
  bool ordered = gap >= 0;
  std::size_t unmeasured = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float h = heights[i].value_or(0.0f);
    unmeasured += heights[i] ? 0 : 1;
    ordered = ordered && h >= 0;
    if (i < from && !same_bits(h, c.heights[i])) from = i;
    c.heights[i] = h;
  }
  c.starts.resize(n + 1);
  c.starts[0] = 0;
  for (std::size_t i = from; i < n; ++i) {
    const float y = c.starts[i];
    c.starts[i + 1] = heights[i] ? y + (c.heights[i] + gap) : y + gap;
  }
  c.gap = gap;
  c.unmeasured = unmeasured;
  c.ordered = ordered;
  state.heights_changed = false;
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

// The measuring view's report of its laid-out size: a changed size notifies `notify`.
void measure_view(const std::function<bool(float, float)>& on_measure, fw::EntityId notify,
                  const fw::Bounds& bounds, fw::App& app) {
  if (on_measure(bounds.size.width, bounds.size.height)) app.notify(notify);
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
    measured_width = state->width;
  }
  std::vector<fw::AnyView> views;
  if (auto* list = std::get_if<std::vector<fw::AnyView>>(&p.sections)) {
    views = *list;
  } else if (const auto& builder = std::get<std::shared_ptr<const SectionsBuilder>>(p.sections)) {
    views = (*builder)(p.id, measured_width, window, app);
  }

  const float gap = p.gap.value_or(0);
  std::vector<fw::AnyElement> elements;
  {
    PageBorrow borrow(*state);
    auto& slots = state->slots;
    auto& heights = state->heights;
    const std::size_t n = views.size();
    if (slots.size() != n) {
      for (std::size_t i = n; i < slots.size(); ++i) {
        if (slots[i].focus) state->focus_slots.erase(slots[i].focus->id());
      }
      slots.resize(n);
      heights.resize(n);
      state->built.resize(n, 0);
      state->heights_changed = true;
    }
    // The reports of a slot's measuring view are bound to this state and its index for the
    // slot's life, so binding them when the view is made (or the host is new) binds them as
    // every frame would.
    const bool new_host = state->host != host_id;
    state->host = host_id;
    for (std::size_t i = 0; i < n; ++i) {
      SectionSlot& slot = slots[i];
      if (!slot.view_id || *slot.view_id != views[i].entity_id()) {
        if (slot.focus) state->focus_slots.erase(slot.focus->id());
        slot = SectionSlot{};
        slot.view_id = views[i].entity_id();
        if (heights[i]) {
          heights[i].reset();
          state->heights_changed = true;
        }
      }
      if (slot.measured && !new_host) continue;
      Measured measured{views[i]};
      measured.notify = host_id;
      // Weak: the slot's measuring view lives in the state, and a strong hold would keep the
      // state, its stashes and every section's view alive once the scroll is gone.
      measured.on_measure = [weak = std::weak_ptr<PageState>(state), i](float, float height) {
        const auto s = weak.lock();
        return s && report_section_height(s, i, height);
      };
      if (!slot.measured) {
        slot.measured = app.new_entity<Measured>(std::move(measured));
      } else {
        slot.measured->update(app, [&](Measured& m, fw::Context<Measured>&) {
          m.notify = measured.notify;
          m.on_measure = std::move(measured.on_measure);
        });
      }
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
    const float vh = scroll.bounds().size.height;
    const float top = -oy - p.overscan;
    const float bottom = vh - oy + p.overscan;
    // Every section is built while the accessibility tree is, and before the scroll area has
    // been laid out (its viewport still 0).
    const bool build_all = window.accessibility_active() || vh <= 0;
    count_sections(*state, gap);
    const CountedLayout& counted = state->counted;

    auto& built = state->built;
    std::vector<std::size_t> built_list;  // ascending
    const auto in_reach = [&](std::size_t i) {
      const float y = counted.starts[i];
      return order_ge(y + counted.heights[i], top) && order_le(y, bottom);
    };
    const auto near_anchor = [&](std::size_t i) {
      return anchor && (i > *anchor ? i - *anchor : *anchor - i) <= 1;
    };
    if (build_all) {
      for (std::size_t i = 0; i < n; ++i) built_list.push_back(i);
    } else if (counted.unmeasured == 0 && counted.ordered) {
      // Every section is measured and offsets only grow: the sections in reach are one run,
      // found by search.
      const auto index = std::views::iota(std::size_t{0}, n);
      const auto position = [&](auto it) { return static_cast<std::size_t>(it - index.begin()); };
      const std::size_t first = position(std::ranges::partition_point(index, [&](std::size_t i) {
        return !order_ge(counted.starts[i] + counted.heights[i], top);
      }));
      const std::size_t end = position(std::ranges::partition_point(
          index, [&](std::size_t i) { return order_le(counted.starts[i], bottom); }));
      const std::size_t from = anchor && *anchor > 0 ? *anchor - 1 : anchor.value_or(0);
      const std::size_t to = anchor ? std::min(n, *anchor + 2) : 0;
      for (std::size_t i = from; i < to && i < first; ++i) built_list.push_back(i);
      for (std::size_t i = first; i < end; ++i) built_list.push_back(i);
      for (std::size_t i = std::max({from, first, end}); i < to; ++i) built_list.push_back(i);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        // A section not measured yet is always built.
        if (!heights[i] || in_reach(i) || near_anchor(i)) built_list.push_back(i);
      }
    }
    for (const std::size_t i : built_list) built[i] = 1;
    // Sections built last frame and not now give their states to their slots, to be put back
    // when they are built again.
    for (const std::size_t i : state->live) {
      if (i >= n || built[i]) continue;
      SectionSlot& slot = slots[i];
      if (!slot.stash && slot.state_prefix) {
        slot.stash = window.take_element_states(*slot.state_prefix);
      }
    }
    // Every section not built stands in as an empty block of its own height.
    const auto placeholder = [&](std::size_t i) {
      elements.push_back(fw::AnyElement(
          fw::div()
              .id(fw::ElementId("section", -1 - static_cast<std::int64_t>(i)))
              .w_full()
              .h(fw::px(counted.heights[i]))
              .flex_none()));
    };
    const auto build = [&](std::size_t i) {
      SectionSlot& slot = slots[i];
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
          fw::Div(section_wrapper(*slot.measured, heights[i])
                      .id(fw::ElementId("section",
                                        static_cast<std::int64_t>(fw::to_u64(slot.measured->id()))))
                      .track_focus(*slot.focus)
                      // A press nothing inside the section took the focus with gives it to the
                      // scroll area, as a press on its padding does: the section's handle only
                      // tells where the focus lies, and the area's keys (Space too) then act.
                      .on_mouse_down(fw::MouseButton::Left,
                                     [handle](const fw::MouseDownEvent&, fw::Window& w, fw::App&) {
                                       const auto area = handle.focus();
                                       if (!area || w.default_prevented()) return;
                                       w.focus(*area);
                                       w.prevent_default();
                                     })
                      .on_bounds([weak, i](const fw::Bounds&, fw::Window& w, fw::App&) {
                        auto s = weak.lock();
                        if (!s || s->borrowed || i >= s->slots.size()) return;
                        s->slots[i].state_prefix = w.current_global_id();
                      }))));
    };
    for (std::size_t i = 0; i < n; ++i) {
      if (built[i]) {
        build(i);
      } else {
        placeholder(i);
      }
    }
    for (const std::size_t i : built_list) built[i] = 0;
    state->live = std::move(built_list);
  }

  // The width probe spans the content width.
  std::weak_ptr<PageState> weak = state;
  elements.push_back(fw::AnyElement(
      fw::div().absolute().top(fw::px(0)).left(fw::px(0)).right(fw::px(0)).h(fw::px(0)).on_bounds(
          [weak, host_id](const fw::Bounds& bounds, fw::Window&, fw::App& a) {
            if (auto s = weak.lock()) report_content_width(s, host_id, bounds, a);
          })));

  ScrollArea area(p.id);
  area.style = p.style;
  area.handle = handle;
  // What the scroll builds beyond the overscan (to measure it) is neither prepainted nor painted.
  area.reach = p.overscan;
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
          measure_view(measure, target, bounds, app);
        }));
  }
  return fw::AnyElement(std::move(block).child(fw::AnyView(content).into_element()));
}

fw::AnyElement SectionedScroll::render(fw::Window& window, fw::App& app) && {
  // The host is state of the caller's view, drawn plainly inside it: it renders in the same
  // frame as its owner, and a host notified redraws the owner too.
  auto host = window.with_element_state<fw::Entity<ScrollHost>>(
      fw::child_id(id, "host"), [&](std::optional<fw::Entity<ScrollHost>> kept, fw::Window&) {
        if (!kept) kept.emplace(app.new_entity<ScrollHost>(ScrollHost{}));
        fw::Entity<ScrollHost> copy = *kept;
        return std::pair(std::move(copy), std::move(*kept));
      });
  host.update(app, [&](ScrollHost& h, fw::Context<ScrollHost>&) { h.props = std::move(*this); });
  return fw::AnyView(host).into_element();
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
