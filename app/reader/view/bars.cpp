/*
 * Builds what floats over the reader's pages: the top and bottom bars, the auto-scroll bar, the
 * retry card, the webtoon hint and the corner pill. Each render function reads the reader and its
 * settings afresh and returns nothing when its part is not due, so visibility follows from state
 * and not from calls to show or hide. The retry card's content is worked out apart from its
 * drawing, from the page slots and the retry list. Click handlers hold the reader weakly and
 * change it through its actions; the next render then picks up the result.
 */
#include "app/reader/view/bars.h"

#include <algorithm>
#include <fmt/format.h>
#include <utility>
#include <variant>

#include "app/reader/actions.h"
#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/navigation.h"
#include "app/reader/results.h"
#include "app/reader/view/floating_bar.h"
#include "app/reader/view/handlers.h"
#include "app/reader/view/head_bar.h"
#include "framework/element/text.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/forms/slider.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/motion/presence.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;

// Scales the alpha the colour already has: a colour at 0.8 with a share of 0.5 ends at 0.4, not
// 0.5.
fw::Hsla bar_alpha(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

fw::LineHeight bar_line(float rem) { return {fw::LineHeight::Unit::Rem, rem}; }

// Zero stands for no open chapter, for a page list that has not arrived and for an empty one, so
// callers need no check of their own before asking.
std::size_t page_count(const Reader& reader) {
  return reader.open && reader.open->page_list ? reader.open->page_list->pages.size() : 0;
}

// The slide-and-fade of the bars: `shift` px up (negative) or down while hidden.
std::optional<fw::AnyElement> bar_presence(const char* key, bool present, float shift,
                                           const std::function<fw::AnyElement()>& build,
                                           fw::Window& window, fw::App& app) {
  // The same hidden values serve for coming and going: a bar enters from `shift` and leaves
  // towards it, fading both ways.
  vorl::motion::MotionValues hidden;
  hidden.opacity = 0;
  hidden.y = shift;
  const vorl::motion::Transition transition =
      vorl::motion::Timed{.easing = &ease_out_quint, .duration = kBarsPresence};
  const auto render =
      vorl::motion::presence_state_for(fw::ElementId(key), present, hidden, transition, window, app);
  // The presence state decides here, not `present` itself, so that a bar told to go can still be
  // drawn while it moves out. `build` runs only when there is something to draw.
  if (!render) return std::nullopt;
  return vorl::motion::render_presence(*render, build()).into_element();
}

std::string pages_noun(std::size_t n) { return n == 1 ? "page" : "pages"; }

}  // namespace

std::string page_count_text(const Reader& reader, const ReaderSettings& settings) {
  const std::size_t count = page_count(reader);
  // The screen after the last page belongs to no page number, so paged mode names it instead of
  // repeating the last page.
  if (settings.mode == ReaderMode::Paged && reader.at_chapter_end)
    return fmt::format("End / {}", count);
  // The range is zero-based and its end is exclusive, so only the first number needs one added:
  // pages 4 and 5 of 20 come as first 4 and end 6 and read "5–6 / 20". A range of one page or none
  // falls through to the single number.
  const auto [first, end] = visible_page_range(reader, settings);
  if (first < end && end - first >= 2) return fmt::format("{}\u2013{} / {}", first + 1, end, count);
  // The current page is held to the last page of the list, so an index beyond a shorter list still
  // gives a number within it: 25 in a list of 20 reads "20 / 20".
  const std::size_t current =
      count == 0 ? 0 : std::min<std::size_t>(reader.current_page, count - 1);
  return fmt::format("{} / {}", current + 1, count);
}

std::optional<fw::AnyElement> render_reader_top_bar(Reader& reader, const ReaderSettings& settings,
                                                    fw::Window& window, fw::Context<Reader>& cx) {
  // The bar starts 10 px higher than its place and slides down into it; the bottom bar mirrors
  // this with a positive shift. The builder may capture by reference because bar_presence calls it
  // before returning.
  return bar_presence(
      "reader-top", controls_shown(reader), -10,
      [&] { return render_reader_head(reader, settings, window, cx); }, window, cx);
}

std::optional<fw::AnyElement> render_reader_bottom_bar(Reader& reader,
                                                       const ReaderSettings& settings,
                                                       fw::Window& window,
                                                       fw::Context<Reader>& cx) {
  return bar_presence(
      "reader-bottom", controls_shown(reader), 10,
      [&] {
        namespace c = vorl::components;
        // The click and slider handlers run after this render has ended, so they take the weak
        // handle and none of the references captured here.
        const fw::WeakEntity<Reader> weak = cx.weak_entity();
        const std::size_t count = page_count(reader);
        // Only the labels and the slider change when mirrored. The buttons still call turn_left
        // and turn_right, which take the side and not the direction of reading.
        const bool mirrored = settings.mode == ReaderMode::Paged &&
                              settings.direction == ReadingDirection::RightToLeft;
        // The tooltips follow the mirrored page row; in a strip read right to left the left
        // button still turns forward under the tooltip "Previous page".
        const bool slider_wanted = reader.page_rail_shown && count >= 2;
        const auto& theme = vorl::theme::current_resolved_theme(cx.app());

        // Without the slider nothing in the middle takes up the spare width, so the left button
        // and the page count are each centred in a growing box. With the slider they keep their
        // own width and the slider grows.
        auto flexible = [&](fw::AnyElement inner) {
          return fw::AnyElement(fw::div().flex_1().flex().justify_center().child(std::move(inner)));
        };

        // The width follows the slider: 620 px with it, 260 px without. The maximum of 100 percent
        // lets the bar shrink in a window narrower than that.
        auto bar = reader_floating_bar(fw::ElementId("reader-bottom"), cx)
                       .w(fw::px(slider_wanted ? 620.0f : 260.0f))
                       .max_w(fw::percent(100));

        auto left = c::button_on_click(
            reader_icon_button("reader-turn-left", "i-lucide-chevron-left",
                               mirrored ? "Next page" : "Previous page", {"←"}, cx),
            reader_click(weak, [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
              turn_left(r, w, cx);
            }));
        fw::AnyElement left_element = std::move(left).render(window, cx);
        bar.child(slider_wanted ? std::move(left_element) : flexible(std::move(left_element)));

        if (slider_wanted) {
          // The slider counts from 1 while current_page counts from 0: page index 7 shows as 8.
          // Subtracting from count cannot wrap around here, because the slider is wanted only from
          // two pages up.
          const double value =
              static_cast<double>(std::min<std::size_t>(reader.current_page, count - 1) + 1);
          auto slider =
              c::new_slider(fw::ElementId("reader-page-slider"))
                  .with_range(1, static_cast<double>(count))
                  .with_step(1)
                  .with_value({value})
                  .with_inverted(mirrored)
                  .with_label("Page")
                  .with_on_change([weak](const c::SliderValues& values, fw::Window& w,
                                         fw::App& app) {
                    // The handler reads the first value, so an empty list has to be turned away
                    // before front() is called.
                    if (values.empty()) return;
                    const float number = static_cast<float>(values.front());
                    // The result is discarded on purpose: once the reader has been released there
                    // is nothing left to move.
                    static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
                      on_page_slider(r, number, w, cx);
                      focus_reader_root(r, w);
                    }));
                  });
          bar.child(fw::AnyElement(fw::div()
                                       .flex_1()
                                       .min_w(fw::px(120))
                                       .px_(fw::rems(0.5f))
                                       .child(std::move(slider).render(window, cx))));
        }

        auto count_button =
            c::button_on_click(c::new_button("reader-page-count", page_count_text(reader, settings))
                                   .with_color(vorl::theme::ColorRole::Neutral)
                                   .with_variant(vorl::theme::ColorVariant::Ghost)
                                   .with_size(c::ComponentSize::Sm)
                                   .with_tooltip("Go to a page"),
                               reader_click_keep_focus(weak, open_page_jump));
        // The visible label is only numbers such as "8 / 20", so the accessible label says what
        // pressing the button does.
        count_button.accessible_label = "Go to a page";
        count_button.tooltip_keys = {"J"};
        fw::AnyElement count_element = std::move(count_button).render(window, cx);
        bar.child(slider_wanted ? std::move(count_element) : flexible(std::move(count_element)));

        // The value 2 means that auto-scroll is off. This button shows only then, and
        // render_auto_scroll_bar draws its bar only for other values, so starting and stopping are
        // not offered side by side. Paged mode gets no start button.
        if (settings.mode != ReaderMode::Paged && reader.auto_scroll == 2) {
          bar.child(c::button_on_click(reader_icon_button("reader-auto-start",
                                                          "i-lucide-scroll-text", "Auto-scroll",
                                                          {"a"}, cx),
                                       reader_click(weak, [](Reader& r, fw::Window&,
                                                             fw::Context<Reader>& cx) {
                                         toggle_auto_scroll(r, cx);
                                       }))
                        .render(window, cx));
        }

        bar.child(c::button_on_click(
                      reader_icon_button("reader-turn-right", "i-lucide-chevron-right",
                                         mirrored ? "Previous page" : "Next page", {"→"}, cx),
                      reader_click(weak, [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
                        turn_right(r, w, cx);
                      }))
                      .render(window, cx));

        // The bottom inset goes into both the height of the zone and its padding, so the bar stays
        // clear of the inset and the gradient still reaches the window's edge. With an inset of 34
        // the zone is 138 px high and the bar ends 50 px above the edge.
        const float inset = window.content_insets().bottom;
        return fw::AnyElement(
            fw::div()
                .id("reader-bottom-zone")
                .absolute()
                .left(fw::px(0))
                .right(fw::px(0))
                .bottom(fw::px(0))
                .h(fw::px(inset + 104))
                .px_(fw::rems(1))
                .pb(fw::px(inset + 16))
                .flex()
                .justify_center()
                .items_end()
                .bg(fw::LinearGradient{.angle_degrees = 0,
                                       .from = {bar_alpha(theme.surface, 0.75f), 0},
                                       .to = {bar_alpha(theme.surface, 0), 1}})
                .child(fw::AnyElement(std::move(bar))));
      },
      window, cx);
}

std::optional<fw::AnyElement> render_auto_scroll_bar(Reader& reader,
                                                     const ReaderSettings& settings,
                                                     fw::Window& window, fw::Context<Reader>& cx) {
  namespace c = vorl::components;
  // Off, so there is nothing to control; the bottom bar carries the start button in this state.
  if (reader.auto_scroll == 2) return std::nullopt;
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  // With 2 ruled out above, the low bit tells the two remaining states apart: 0 is running and 1
  // is paused.
  const bool paused = (reader.auto_scroll & 1) != 0;

  auto bar = reader_floating_bar(fw::ElementId("reader-auto-scroll"), cx);
  // Slower carries the up key and faster the down key, and the chevrons point the same way. The
  // handlers pass only a direction, -1 or 1; the size of a step is left to step_auto_scroll_speed.
  bar.child(c::button_on_click(
                reader_icon_button("reader-auto-slower", "i-lucide-chevrons-up", "Scroll slower",
                                   {"up"}, cx),
                reader_click(weak, [](Reader& r, fw::Window&, fw::Context<Reader>& cx) {
                  step_auto_scroll_speed(r, -1, cx);
                }))
                .render(window, cx));
  bar.child(fw::AnyElement(
      fw::div()
          .id("reader-auto-speed")
          .flex()
          .flex_row()
          .items_center()
          .gap(fw::rems(0.375f))
          .px_(fw::rems(0.5f))
          .text_size(fw::rems(0.75f))
          .text_color(theme.text_muted)
          .child(c::Icon("i-lucide-scroll-text").size(14).color(theme.text_muted).render(window, cx))
          .child(fw::AnyElement(fw::text(fmt::format("{} px/s", settings.auto_scroll_speed))))));
  bar.child(c::button_on_click(
                reader_icon_button("reader-auto-faster", "i-lucide-chevrons-down", "Scroll faster",
                                   {"down"}, cx),
                reader_click(weak, [](Reader& r, fw::Window&, fw::Context<Reader>& cx) {
                  step_auto_scroll_speed(r, 1, cx);
                }))
                .render(window, cx));
  bar.child(fw::AnyElement(
      fw::div().w(fw::px(1)).h(fw::px(18)).mx(fw::rems(0.25f)).bg(theme.line)));
  // One button serves both ways: its id and handler stay the same while the icon and label follow
  // `paused`, so pause_auto_scroll is also what resumes.
  bar.child(c::button_on_click(
                reader_icon_button("reader-auto-pause", paused ? "i-lucide-play" : "i-lucide-pause",
                                   paused ? "Resume auto-scroll" : "Pause auto-scroll", {"space"},
                                   cx),
                reader_click(weak, [](Reader& r, fw::Window&, fw::Context<Reader>& cx) {
                  pause_auto_scroll(r, cx);
                }))
                .render(window, cx));
  // Stopping uses the same toggle as the start button in the bottom bar. This bar is drawn only
  // while auto-scroll is on, so here the toggle means off.
  bar.child(c::button_on_click(
                reader_icon_button("reader-auto-stop", "i-lucide-x", "Stop auto-scroll", {"a"}, cx),
                reader_click(weak, [](Reader& r, fw::Window&, fw::Context<Reader>& cx) {
                  toggle_auto_scroll(r, cx);
                }))
                .render(window, cx));

  // The bottom edge of the bar lies 76 px above the inset while the controls are shown, which
  // leaves 60 px for the bottom bar, itself 16 px up. With the controls hidden, 52 px leaves room
  // for the corner pill at the same 16 px.
  const float above = controls_shown(reader) ? 76.0f : 52.0f;
  return fw::AnyElement(fw::div()
                            .id("reader-auto-scroll-zone")
                            .absolute()
                            .left(fw::px(0))
                            .right(fw::px(0))
                            .bottom(fw::px(window.content_insets().bottom + above))
                            .flex()
                            .justify_center()
                            .child(fw::AnyElement(std::move(bar))));
}

// Recounts from the slots at each call and stores nothing, so the numbers cannot drift from the
// pages. An empty retry list means that no fetch is under way or being reported; a returned
// progress therefore has a total of at least 1, which retry_card_content relies on when it
// divides.
std::optional<FetchAllProgress> fetch_all_progress(const Reader& reader) {
  if (!reader.open || !reader.open->page_list) return std::nullopt;
  const PageList& list = *reader.open->page_list;
  if (list.retry.empty()) return std::nullopt;
  FetchAllProgress progress;
  progress.total = list.retry.size();
  for (const std::uint32_t index : list.retry) {
    if (index >= list.slots.size()) continue;
    const auto& state = list.slots[index].state;
    // A page that is waiting or loading has not been tried yet. Of five retried pages with two
    // ready, one failed and two loading, this gives total 5, tried 3 and back 2.
    if (std::holds_alternative<PageSlot::NotLoaded>(state) ||
        std::holds_alternative<PageSlot::Loading>(state))
      continue;
    ++progress.tried;
    if (const auto* failed = std::get_if<PageSlot::Failed>(&state)) {
      // Each failure overwrites the one before, so the text kept belongs to the failed page that
      // comes last in the retry list, not to the one that failed most recently.
      progress.last_error = failed->text;
    } else {
      ++progress.back;
    }
  }
  return progress;
}

// Picks the card's state by elimination, so the order of the checks matters: no retry list gives
// Missing, untried pages give Fetching, a failed page among the tried ones gives StillFailing, and
// what remains is AllBack.
std::optional<RetryCardContent> retry_card_content(const Reader& reader) {
  if (!reader.open || !reader.open->page_list) return std::nullopt;
  const std::size_t failed = failed_page_indices(reader.open->page_list->slots).size();
  const auto progress = fetch_all_progress(reader);
  const std::size_t dismissed = reader.open->page_list->dismissed_failures;
  // Without a retry list the card needs at least two failed pages and more of them than
  // dismissed_failures. With that at 3, three failed pages keep the card away and a fourth brings
  // it back. A retry list shows the card whatever these counts are.
  if (!progress && (failed < 2 || failed <= dismissed)) return std::nullopt;
  RetryCardContent card;
  if (!progress) {
    card.state = RetryCardState::Missing;
    card.title = fmt::format("{} pages wandered off", failed);
    card.description = "They didn't load. Velpra can go and fetch them all at once.";
    return card;
  }
  const auto& p = *progress;
  // With 4 pages to fetch, 3 tried and 2 back, the text reads "2 back so far · 3 of 4 tried" and
  // the progress is 75. The part about pages being back is left out while there are none.
  if (p.tried != p.total) {
    card.state = RetryCardState::Fetching;
    card.title = fmt::format("Fetching {} {}\u2026", p.total, pages_noun(p.total));
    card.description = p.back > 0
                           ? fmt::format("{} back so far \u00b7 {} of {} tried", p.back, p.tried,
                                         p.total)
                           : fmt::format("{} of {} tried", p.tried, p.total);
    // A percentage from 0 to 100, as the progress bar is given it unchanged. Both counts are
    // converted first, since an integer division would give 0 until the end.
    card.progress = static_cast<float>(p.tried) / static_cast<float>(p.total) * 100.0f;
    return card;
  }
  // Every page has been tried by now, so any difference between the two counts is pages that
  // failed again.
  if (p.back != p.tried) {
    card.state = RetryCardState::StillFailing;
    if (p.back > 0) {
      card.title = fmt::format("{} of {} came back", p.back, p.total);
    } else if (p.total == 1) {
      card.title = "That page is still hiding";
    } else {
      card.title = "Those pages are still hiding";
    }
    // With 3 of 4 back this is 1, and the noun follows it: "1 page still won't load". The reason
    // of the last failure is added when there is one.
    const std::size_t missing = p.total - p.back;
    card.description = fmt::format("{} {} still won't load{}", missing, pages_noun(missing),
                                   p.last_error ? failure_suffix(*p.last_error) : "");
    return card;
  }
  // Reached only when tried, back and total are all equal. The card goes when the retry list is
  // emptied, which restart timers do not touch; start_retry_clear_timer does it after its delay.
  card.state = RetryCardState::AllBack;
  card.title = p.total == 1   ? std::string("The page is back")
               : p.total == 2 ? std::string("Both pages are back")
                              : fmt::format("All {} pages are back", p.total);
  card.description = "Happy reading!";
  return card;
}

std::optional<fw::AnyElement> render_retry_card(Reader& reader, fw::Window& window,
                                                fw::Context<Reader>& cx) {
  namespace c = vorl::components;
  auto content = retry_card_content(reader);
  if (!content) return std::nullopt;
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  // The starting colour and icon are those of the Missing state, so its case below has nothing to
  // set.
  fw::Hsla tone = theme.info;
  const char* icon = "i-lucide-dog";
  switch (content->state) {
    case RetryCardState::Missing:
      break;
    case RetryCardState::Fetching:
      icon = "i-lucide-loader-circle";
      break;
    case RetryCardState::StillFailing:
      tone = theme.error;
      icon = "i-lucide-cloud-off";
      break;
    case RetryCardState::AllBack:
      tone = theme.success;
      icon = "i-lucide-party-popper";
      break;
  }
  // Only the fetching icon spins. Its key is a fixed string, the same at every render, so the
  // animation can be matched to the one already running.
  fw::AnyElement icon_element =
      content->state == RetryCardState::Fetching
          ? c::Icon(icon).size(18).color(tone).spin_key(fw::ElementId("reader-retry-spin")).render(
                window, cx)
          : c::Icon(icon).size(18).color(tone).render(window, cx);
  auto disc = fw::div()
                  .size(fw::px(36))
                  .flex_none()
                  .rounded(9999)
                  .bg(bar_alpha(tone, 0.15f))
                  .flex()
                  .items_center()
                  .justify_center()
                  .child(std::move(icon_element));
  if (content->state == RetryCardState::Fetching) disc.id("reader-retry-spin");

  // The first attempt and the repeated one differ only in id and label; both call
  // retry_failed_pages.
  auto retry_button = [&](const char* id, const char* label) {
    return c::button_on_click(c::new_button(id, label)
                                  .with_leading_icon("i-lucide-rotate-cw")
                                  .with_size(c::ComponentSize::Sm)
                                  .with_variant(vorl::theme::ColorVariant::Soft)
                                  .with_color(vorl::theme::ColorRole::Neutral),
                              reader_click_keep_focus(
                                  weak, [](Reader& r, fw::Window&,
                                           fw::Context<Reader>& cx) { retry_failed_pages(r, cx); }))
        .render(window, cx);
  };
  auto later_button = [&] {
    auto button = c::button_on_click(
        reader_icon_button("reader-retry-later", "i-lucide-x", "Not now", {}, cx),
        reader_click_keep_focus(weak, [](Reader& r, fw::Window&, fw::Context<Reader>& cx) {
          dismiss_retry_card(r, cx);
        }));
    // Takes away the tooltip that came with the icon button, so resting on the cross shows no
    // bubble over the card.
    button.tooltip.reset();
    return std::move(button).render(window, cx);
  };

  auto actions = fw::div().flex().flex_row().items_center().gap(fw::rems(0.25f)).pr(fw::rems(0.25f));
  switch (content->state) {
    case RetryCardState::Missing:
      actions.child(retry_button("reader-retry-all", "Fetch them all"));
      actions.child(later_button());
      break;
    // While pages are being fetched the card offers neither a new attempt nor a dismissal, only
    // the progress.
    case RetryCardState::Fetching: {
      auto progress = c::Progress(fw::ElementId("reader-retry-progress")).with_value(content->progress);
      actions.child(fw::AnyElement(
          fw::div().w(fw::px(96)).child(std::move(progress).render(window, cx))));
      break;
    }
    case RetryCardState::StillFailing:
      actions.child(retry_button("reader-retry-again", "Try again"));
      actions.child(later_button());
      break;
    // Nothing is left to decide, so the card has no buttons and waits for the retry list to be
    // cleared.
    case RetryCardState::AllBack:
      break;
  }

  auto card =
      fw::div()
          .id("reader-retry-card")
          .block_mouse_except_scroll()
          .flex()
          .flex_row()
          .items_center()
          .gap(fw::rems(0.75f))
          .p(fw::rems(0.5f))
          .max_w(fw::px(560))
          .rounded(9999)
          .border(1)
          .border_color(bar_alpha(tone, 0.45f))
          .bg(theme.surface)
          .child(fw::AnyElement(std::move(disc)))
          .child(fw::AnyElement(
              fw::div()
                  .flex_1()
                  .min_w(fw::px(0))
                  .flex()
                  .flex_col()
                  .child(fw::AnyElement(fw::div()
                                            .text_size(fw::rems(0.875f))
                                            .line_height(bar_line(1.25f))
                                            .font_weight(600)
                                            .text_color(theme.text_body)
                                            .child(fw::AnyElement(fw::text(content->title)))))
                  .child(fw::AnyElement(fw::div()
                                            .text_size(fw::rems(0.75f))
                                            .line_height(bar_line(1))
                                            .text_color(theme.text_muted)
                                            .child(fw::AnyElement(
                                                fw::text(content->description)))))))
          .child(fw::AnyElement(std::move(actions)));

  // The card hangs below the top bar while the controls are shown and moves up to 16 px under the
  // inset when they are hidden.
  const float top = window.content_insets().top + (controls_shown(reader) ? 72.0f : 16.0f);
  return fw::AnyElement(fw::div()
                            .absolute()
                            .left(fw::px(0))
                            .right(fw::px(0))
                            .top(fw::px(top))
                            .px_(fw::rems(1))
                            .flex()
                            .justify_center()
                            .child(fw::AnyElement(std::move(card))));
}

// Judges by the pages loaded so far, so the answer can change as more arrive. The setting, the
// current layout and an earlier dismissal are checked first and spare the walk over the slots.
bool webtoon_hint_due(const Reader& reader, const ReaderSettings& settings) {
  if (!settings.suggest_webtoon || settings.mode == ReaderMode::Webtoon ||
      reader.webtoon_hint_dismissed || !reader.open || !reader.open->page_list)
    return false;
  std::size_t decoded = 0, tall = 0;
  for (const PageSlot& slot : reader.open->page_list->slots) {
    const auto* ready = std::get_if<PageSlot::Ready>(&slot.state);
    if (!ready) continue;
    // Counted before the size is looked at: a ready page without a usable size still weighs
    // against the tall ones.
    ++decoded;
    const auto [w, h] = ready->page.size;
    // Tall means strictly more than three times the width: 800 × 2400 is not tall, 800 × 2401 is.
    if (w > 0 && h > 0 && h > 3 * w) ++tall;
  }
  // One page alone does not decide, and at least half must be tall. Doubling avoids the rounding
  // of a division: of 5 pages, 3 tall ones pass (6 against 5) and 2 do not (4 against 5).
  return decoded >= 2 && 2 * tall >= decoded;
}

std::optional<fw::AnyElement> render_webtoon_hint(Reader& reader, const ReaderSettings& settings,
                                                  fw::Window& window, fw::Context<Reader>& cx) {
  namespace c = vorl::components;
  // The hint comes and goes with the controls, so it does not cover a page that is being read
  // without them.
  if (!controls_shown(reader) || !webtoon_hint_due(reader, settings)) return std::nullopt;
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  auto alert =
      c::Alert(fw::ElementId("reader-webtoon-hint"), "These pages are long strips")
          .with_description("The webtoon layout shows them as one continuous column.")
          .with_icon("i-lucide-scroll-text")
          .with_color(vorl::theme::ColorRole::Info)
          .with_variant(c::AlertVariant::Subtle)
          .with_action(c::button_on_click(
              c::new_button("reader-webtoon-switch", "Use webtoon layout"),
              reader_click_keep_focus(weak,
                                      [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
                                        open_webtoon_layout(r, w, cx);
                                      })))
          .with_action(c::button_on_click(
              c::new_button("reader-webtoon-dismiss", "Not now")
                  .with_color(vorl::theme::ColorRole::Neutral)
                  .with_variant(vorl::theme::ColorVariant::Ghost),
              reader_click_keep_focus(weak, [](Reader& r, fw::Window&, fw::Context<Reader>& cx) {
                // The dismissal is kept on the reader and the suggest_webtoon setting is left
                // alone, so a newly created reader may show the hint again.
                r.webtoon_hint_dismissed = true;
                cx.notify();
              })));
  return fw::AnyElement(
      fw::div()
          .absolute()
          .left(fw::px(0))
          .right(fw::px(0))
          .top(fw::px(window.content_insets().top + 72))
          .flex()
          .justify_center()
          // The alert's tint is translucent: on the surface, the page beneath does not show
          // through the text. It is read before it is clicked: the pointer resting on it keeps
          // it, and the controls it comes with, on screen.
          .child(fw::AnyElement(
              keep_controls_while_hovered(fw::div()
                                              .id("reader-webtoon-hint-surface")
                                              .w(fw::px(520))
                                              .rounded(theme.radius_px * 4 / 3)
                                              .bg(theme.surface)
                                              .block_mouse_except_scroll()
                                              .child(std::move(alert).render(window, cx)),
                                          cx))));
}

std::optional<fw::AnyElement> render_incognito_corner(Reader& reader,
                                                      const ReaderSettings& settings,
                                                      fw::Window& window,
                                                      fw::Context<Reader>& cx) {
  // The pill stands in for the page count of the bars, so it appears only once they are hidden,
  // and distraction-free reading removes it too.
  if (controls_shown(reader) || reader.distraction_free) return std::nullopt;
  // Either reason is enough for the pill: with page numbers turned off, incognito reading still
  // shows it, with the icon alone.
  if (!settings.show_page_number && !reader.incognito) return std::nullopt;
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  auto pill = fw::div()
                  .id("reader-corner")
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(fw::rems(0.375f))
                  .py(fw::rems(0.25f))
                  .px_(fw::rems(0.75f))
                  .rounded(9999)
                  .bg(bar_alpha(theme.surface, 0.55f))
                  .text_color(theme.text_body)
                  .text_size(fw::rems(0.75f))
                  .line_height(bar_line(1))
                  .font_weight(500);
  if (reader.incognito) {
    pill.child(fw::AnyElement(
        fw::div()
            .id("reader-incognito-corner")
            .accessible_name("Incognito: this reading isn't recorded")
            .child(vorl::components::Icon("i-lucide-hat-glasses").size(14).render(window, cx))));
  }
  if (settings.show_page_number) {
    const std::size_t count = page_count(reader);
    // The index counts from 0, so index 7 of 20 reads "8 / 20". This is the current page only; the
    // range of a spread is given by page_count_text in the bottom bar.
    pill.child(fw::AnyElement(fw::text(fmt::format("{} / {}", reader.current_page + 1, count))));
  }
  // The pill sits 16 px above the inset, the height at which the bottom bar rests when the
  // controls are shown.
  return fw::AnyElement(fw::div()
                            .absolute()
                            .left(fw::px(0))
                            .right(fw::px(0))
                            .bottom(fw::px(window.content_insets().bottom + 16))
                            .flex()
                            .justify_center()
                            .child(fw::AnyElement(std::move(pill))));
}

}  // namespace velpra::ui::reader
