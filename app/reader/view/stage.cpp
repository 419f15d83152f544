/*
 * Builds the reader's stage for a frame and feeds what the frame measured back into the reader.
 * render_reader_stage picks the stage size, lays out a strip or a spread, and only then drives
 * auto-scroll and page loads, because these read the strip height and page tops the layout has
 * just written. The stage's bounds and offset return through a zero-sized element that compares
 * them with reader.viewport and, on a difference, defers an update ending in
 * stage_geometry_changed. That call notifies, so the comparison is what lets the rendering come to
 * rest.
 */
#include "app/reader/view/stage.h"

#include <algorithm>
#include <cmath>

#include "app/reader/loads.h"
#include "app/reader/pointer.h"
#include "app/reader/view/end_card.h"
#include "app/reader/view/floating_bar.h"
#include "app/reader/view/pairing.h"
#include "app/reader/view/spread.h"
#include "app/reader/view/stage_input.h"
#include "app/reader/view/strip.h"
#include "base/heap/heap.h"
#include "framework/element/div.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/motion/transition.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

namespace vc = vorl::components;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;

bool stage_is_strip(const ReaderSettings& settings) { return settings.mode != ReaderMode::Paged; }

// The spring is shared by the app and may be moving some other area, hence the handle check. Exact
// float equality works because drive_auto_scroll converts the same setting each time; a changed
// setting compares unequal and the scroll is started again.
bool auto_scroll_running_at(const Reader& reader, fw::App& app, float speed) {
  const auto& spring = vc::scroll_animations(app).spring;
  return spring && spring->handle == reader.scroll && spring->auto_velocity &&
         *spring->auto_velocity == speed;
}

bool auto_scroll_running(const Reader& reader, fw::App& app) {
  const auto& spring = vc::scroll_animations(app).spring;
  return spring && spring->handle == reader.scroll && spring->auto_velocity.has_value();
}

// Tells the reader the stage's bounds and scroll position after a frame in which they changed.
fw::AnyElement stage_measure(const Reader& reader, const fw::WeakEntity<Reader>& self) {
  const ReaderScroll seen = reader.viewport;
  fw::ScrollHandle handle = reader.scroll;
  return fw::AnyElement(
      fw::div().absolute().w(fw::px(0)).h(fw::px(0)).on_bounds(
          [seen, handle, self](const fw::Bounds&, fw::Window&, fw::App& app) {
            const fw::Bounds stage = handle.bounds();
            const fw::Point offset = handle.offset();
            const bool size_changed = stage.size.width != seen.viewport_size.width ||
                                      stage.size.height != seen.viewport_size.height ||
                                      stage.origin.x != seen.viewport_origin.x ||
                                      stage.origin.y != seen.viewport_origin.y;
            const bool offset_changed = offset.x != seen.offset.x || offset.y != seen.offset.y;
            // stage_geometry_changed ends by notifying, so without this return an unmoved stage
            // would ask for a frame after each frame.
            if (!size_changed && !offset_changed) return;
            app.defer([self, stage, offset](fw::App& app) {
              static_cast<void>(self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
                ReaderScroll now{{stage.origin.x, stage.origin.y},
                                 {stage.size.width, stage.size.height},
                                 {offset.x, offset.y}};
                // Compared again with the reader as it is now: an earlier deferred update may have
                // stored these values after the frame's copy was taken.
                const bool size = now.viewport_size.width != r.viewport.viewport_size.width ||
                                  now.viewport_size.height != r.viewport.viewport_size.height ||
                                  now.viewport_origin.x != r.viewport.viewport_origin.x ||
                                  now.viewport_origin.y != r.viewport.viewport_origin.y;
                const bool moved =
                    now.offset.x != r.viewport.offset.x || now.offset.y != r.viewport.offset.y;
                if (!size && !moved) return;
                // Stored before the call, which takes the stage height for its reading line from
                // reader.viewport.
                r.viewport = now;
                stage_geometry_changed(r, size, moved, cx);
              }));
            });
          }));
}

constexpr float kChevronMargin = 16.0f;

// Empty, and so skipped by the caller, unless the pointer is over a turning side of the paged
// layout. On an 800 × 600 stage the 56 px disc sits at top 300 - 28 = 272 and at left 16, or 800 -
// 16 - 56 = 728 on the right.
fw::AnyElement turn_chevron(const Reader& reader, const ReaderSettings& settings,
                            ReaderSize stage, fw::App& app) {
  if (settings.mode != ReaderMode::Paged || !settings.click_to_turn || !settings.show_turn_hints ||
      reader.distraction_free || (reader.hovered_zone != 0 && reader.hovered_zone != 2)) {
    return {};
  }
  const bool previous = reader.hovered_zone == 0;
  const bool rtl = settings.direction == ReadingDirection::RightToLeft;
  // Zones name the turn, not the side: zone 0 is the previous page, on the left when reading left
  // to right and on the right otherwise. Zone 2 right to left gives false != true, so the next
  // page's chevron is on the left.
  const bool left = previous != rtl;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const fw::Hsla fill = theme.surface_inverse;
  auto disc = fw::div()
                  .id("reader-turn-hint")
                  .absolute()
                  .top(fw::px(stage.height / 2 - 28))
                  .w(fw::px(56))
                  .h(fw::px(56))
                  .rounded(9999)
                  .flex()
                  .items_center()
                  .justify_center()
                  .bg(fw::with_alpha(fill, fill.a * 0.25f))
                  .child(vc::Icon(left ? "i-lucide-chevron-left" : "i-lucide-chevron-right")
                             .size(28)
                             .color(theme.text_strong));
  disc.left(fw::px(left ? kChevronMargin : stage.width - kChevronMargin - 56));
  return fw::AnyElement(std::move(disc));
}

}  // namespace

ReaderSize stage_size_of(const Reader& reader, fw::Window& window) {
  if (reader.viewport.viewport_size.width > 0) return reader.viewport.viewport_size;
  const fw::Size size = window.viewport_size();
  return {size.width, size.height};
}

// State 0 is the only one that scrolls; 2 is written when scrolling cannot go on. This runs at
// each render of the stage, so the spring is touched only when it differs from the state.
void drive_auto_scroll(Reader& reader, const ReaderSettings& settings, ReaderSize stage,
                       fw::Window& window, fw::Context<Reader>& cx) {
  if (!stage_is_strip(settings)) {
    reader.auto_scroll = 2;
  } else if (!reader.zoom.page_tops.empty() &&
             -reader.scroll.offset().y + stage.height >=
                 reader.strip_height + kAutoScrollEndRoom) {
    reader.auto_scroll = 2;
  }
  const float speed = static_cast<float>(settings.auto_scroll_speed);
  if (reader.auto_scroll == 0) {
    if (!auto_scroll_running_at(reader, cx.app(), speed)) {
      vc::set_auto_scroll(window, cx, reader.scroll, vc::kVerticalAxis, speed, cx.entity_id());
    }
  } else if (auto_scroll_running(reader, cx.app())) {
    vc::set_auto_scroll(window, cx, reader.scroll, vc::kVerticalAxis, std::nullopt, cx.entity_id());
  }
}

// Compares with what the last scheduling left in the reader and its page list. Nothing is recorded
// here, so the scheduling has to store these values, or each rendered frame and scroll step would
// schedule again.
bool trigger_page_loads(Reader& reader, const ReaderSettings& settings, fw::Context<Reader>& cx) {
  if (!reader.open || !reader.open->page_list) return false;
  const PageList& list = *reader.open->page_list;
  const auto range = visible_page_range(reader, settings);
  const PageLoadOptions flags = page_load_flags(reader, settings);
  const bool overview = reader.overview_open.get(cx);
  if (range == reader.visible_range && flags.trim == list.load_trim &&
      flags.edges == list.load_edges && overview == reader.overview_loads) {
    return false;
  }
  schedule_page_loads(reader, cx);
  return true;
}

fw::AnyElement render_paged_content(Reader& reader, const ReaderSettings& settings,
                                    ReaderSize stage, fw::Window& window, fw::Context<Reader>& cx) {
  // Emptied page tops tell drive_auto_scroll and stage_geometry_changed that no strip is laid out.
  reader.zoom.page_tops.clear();
  reader.zoom.page_heights.clear();
  reader.zoom.page_widths.clear();
  reader.strip_height = 0;
  reader.strip_width = 0;
  const fw::WeakEntity<Reader> self = cx.weak_entity();
  if (reader.at_chapter_end) {
    return fw::AnyElement(fw::div()
                              .id("reader-end-area")
                              .w(fw::px(stage.width))
                              .h(fw::px(stage.height))
                              .flex()
                              .items_center()
                              .justify_center()
                              .p(fw::rems(2))
                              .child(render_end_of_series(reader, window, cx)));
  }
  const std::vector<Spread> spreads = compute_spreads(reader, settings);
  // For an empty list, size() - 1 below would wrap round.
  if (spreads.empty()) return fw::AnyElement(fw::div());
  std::size_t at = spreads.size() - 1;
  for (std::size_t i = 0; i < spreads.size(); ++i) {
    // The end is one past the spread's last page. With ends 1, 3 and 5, page 3 skips 3 and stops
    // at 5, the third spread. A page past all ends stays with the last spread.
    if (spreads[i].end > reader.current_page) {
      at = i;
      break;
    }
  }
  const bool second = reader.split_second_half;
  const std::vector<SpreadPage> pages =
      spread_page_sizes(reader, settings, spreads[at], stage, second);
  ReaderSize size;
  for (const SpreadPage& page : pages) {
    size.width += page.size.width;
    size.height = std::max(size.height, page.size.height);
  }
  reader.zoom.spread_size = size;
  if (reader.zoom.zoom_anchor.present) {
    // The anchor is used once: it is copied and cleared first, as later frames would otherwise
    // keep pulling the scroll back to it.
    const ZoomAnchor anchor = reader.zoom.zoom_anchor;
    reader.zoom.zoom_anchor = {};
    // Puts the spread's point at the fractions fx and fy under the anchor, after taking off the
    // margin that centring leaves. For an 800 px stage, anchor x 380 and fx 0.5, a 1200 px spread
    // has no margin and gives 380 - 600 = -220; a 600 px one has 100 and gives 380 - 100 - 300 =
    // -20.
    reader.scroll.set_offset(
        {anchor.x - (std::max(size.width, stage.width) - size.width) * 0.5f - size.width * anchor.fx,
         anchor.y - (std::max(size.height, stage.height) - size.height) * 0.5f -
             size.height * anchor.fy});
  }
  auto content = fw::div()
                     .relative()
                     .flex()
                     .items_center()
                     .justify_center()
                     .w(fw::px(std::max(size.width, stage.width)))
                     .h(fw::px(std::max(size.height, stage.height)));
  // The shown spread comes first, then the next and the previous one. The neighbours are never
  // seen: they hold their pictures so that a turn shows them at once. Until the shown pictures
  // are made (a chapter opened, a jump) the neighbours' pictures wait, asking for none, so that
  // the shown pictures decode without theirs beside them.
  content.child(build_spread(reader, self, settings, pages, true, cx.app()));
  const bool neighbour_pictures = spread_pictures_loaded(reader, settings, pages, window, cx);
  // Absolute, so a neighbour takes no room in the row and cannot push the shown spread aside.
  const auto hidden = [&](std::size_t index, bool second_half) {
    const auto neighbour = spread_page_sizes(reader, settings, spreads[index], stage, second_half);
    return fw::div()
        .absolute()
        .top(fw::px(0))
        .left(fw::px(0))
        .opacity(0)
        .child(build_spread(reader, self, settings, neighbour, false, cx.app(),
                            neighbour_pictures));
  };
  // These are the halves next to the shown spread in reading order: the next one from its first
  // half, the previous from its second.
  if (at + 1 < spreads.size()) content.child(hidden(at + 1, false));
  if (at > 0) content.child(hidden(at - 1, true));

  // Two keys a spread, so the halves of a split page differ: spread 3 is 6, its second half 7.
  const std::int64_t key = 2 * static_cast<std::int64_t>(at) + (second ? 1 : 0);
  // Once the spread and its neighbours are made, the reader rests: the memory their decodes freed
  // goes back to the system now rather than as the allocator's pages age.
  if (neighbour_pictures && reader.released_at_spread != key) {
    const auto made = [&](std::size_t index, bool second_half) {
      return spread_pictures_loaded(
          reader, settings, spread_page_sizes(reader, settings, spreads[index], stage, second_half),
          window, cx);
    };
    // A missing neighbour at either end counts as made; testing for it first also keeps at + 1 and
    // at - 1 inside the list.
    if ((at + 1 >= spreads.size() || made(at + 1, false)) && (at == 0 || made(at - 1, true))) {
      // Noted so that further frames on the same key start no second release. The task captures
      // nothing of the reader, as it runs off the UI thread.
      reader.released_at_spread = key;
      cx.app().background().spawn([] { velpra::heap::release_freed_pages(); }).detach();
    }
  }
  // The key is part of the element's id: a new spread or half is a new element and fades in, while
  // frames of the same one keep theirs.
  vorl::motion::AnimatedElement entry =
      vorl::motion::animated(fw::ElementId("reader-spread", key), fw::AnyElement(std::move(content)));
  entry.initial = vorl::motion::MotionValues{.opacity = kSpreadEntryOpacity};
  entry.animate = vorl::motion::MotionValues{};
  entry.origin = {0.5f, 0.5f};
  entry.transition = vorl::motion::Transition(
      vorl::motion::Timed{&ease_out_quint, kSpreadEntryDuration});
  return fw::AnyElement(std::move(entry));
}

std::vector<fw::AnyElement> render_reader_stage(Reader& reader, const ReaderSettings& settings,
                                                fw::Window& window, fw::Context<Reader>& cx) {
  std::vector<fw::AnyElement> out;
  const ReaderSize stage = stage_size_of(reader, window);
  const fw::WeakEntity<Reader> self = cx.weak_entity();
  reader.zoom.scrolling = stage_is_strip(settings);

  // Before the layout, so that the spreads or the strip are computed from this frame's pairing.
  update_spread_pairing(reader, settings);

  fw::AnyElement content;
  if (stage_is_strip(settings)) {
    // render_strip is handed no layout, so the reader has to be brought in line with this one
    // first.
    anchor_strip_layout(reader, reader_strip_layout(reader, settings, stage), stage, window, cx);
    content = render_strip(reader, self, settings, stage, render_end_of_series(reader, window, cx),
                           window, cx.app());
  } else {
    reader.landing_pictures.clear();
    content = render_paged_content(reader, settings, stage, window, cx);
  }

  drive_auto_scroll(reader, settings, stage, window, cx);
  trigger_page_loads(reader, settings, cx);

  out.emplace_back(
      fw::div()
          .id("reader-stage")
          .absolute()
          .inset(fw::px(0))
          .overflow_x_scroll()
          .overflow_y_scroll()
          .track_scroll(reader.scroll)
          .role(fw::accessibility::Role::Group)
          .accessible_name("Pages")
          .capture_scroll_wheel([self](const fw::ScrollWheelEvent& event, fw::Window& window,
                                       fw::App& app) {
            // Captured ahead of the area's own scrolling. A line delta is always taken, so the
            // area never scrolls by itself for the wheel. If the reader is gone the update gives
            // no value and the event passes on.
            const auto taken = self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              return event.delta.kind == fw::ScrollDelta::Kind::Lines
                         ? handle_stage_wheel(r, event, window, cx)
                         : on_precise_scroll(r, event, window, cx);
            });
            if (taken && *taken) window.stop_propagation();
          })
          .on_mouse_down(fw::MouseButton::Left,
                         [self](const fw::MouseDownEvent& event, fw::Window& window,
                                fw::App& app) {
                           static_cast<void>(self.update(
                               app, [&](Reader& r, fw::Context<Reader>& cx) {
                                 on_stage_press(r, event, window, cx);
                               }));
                         })
          .on_mouse_move([self](const fw::MouseMoveEvent& event, fw::Window&, fw::App& app) {
            static_cast<void>(self.update(
                app, [&](Reader& r, fw::Context<Reader>& cx) { on_stage_drag(r, event, cx); }));
          })
          .on_mouse_up(fw::MouseButton::Left,
                       [self](const fw::MouseUpEvent& event, fw::Window& window, fw::App& app) {
                         static_cast<void>(
                             self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
                               on_stage_release(r, event, window, cx);
                             }));
                       })
          .on_pinch([self](const fw::PinchEvent& event, fw::Window& window, fw::App& app) {
            static_cast<void>(self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              if (pinch_zoom_reader(r.zoom, reader_scroll_now(r), event.delta,
                                    {event.position.x, event.position.y})) {
                cx.notify();
              }
            }));
            window.stop_propagation();
          })
          .child(std::move(content)));
  out.push_back(stage_measure(reader, self));

  // Warmth counts half as much as dim: 100 gives an opacity of 0.5 here, and the cap is reached at
  // 200.
  if (settings.warmth > 0) {
    out.emplace_back(fw::div()
                         .id("reader-warmth")
                         .absolute()
                         .inset(fw::px(0))
                         .bg(fw::rgb(0xff8000))
                         .opacity(std::min(1.0f, static_cast<float>(settings.warmth) / 200.0f)));
  }
  if (settings.dim > 0) {
    out.emplace_back(fw::div()
                         .id("reader-dim")
                         .absolute()
                         .inset(fw::px(0))
                         .bg(fw::rgb(0x000000))
                         .opacity(std::min(1.0f, static_cast<float>(settings.dim) / 100.0f)));
  }
  // Last, so that it is drawn above the tints rather than dimmed by them.
  if (auto chevron = turn_chevron(reader, settings, stage, cx.app())) out.push_back(std::move(chevron));
  return out;
}

}  // namespace velpra::ui::reader
