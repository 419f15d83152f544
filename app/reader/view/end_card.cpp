/*
 * Draws the card that closes a chapter, offering the next one or saying that the reader is caught
 * up. end_card_facts turns the chapter's index and the series' chapter count into the position,
 * progress and remaining count that steer the layout. render_end_of_series combines these with the
 * reader's open chapter and its series and next-pages queries, either of which may have no data,
 * and leaves out what it does not know. The buttons borrow focus handles held by the reader, so
 * their focus does not depend on elements that are rebuilt.
 */
#include "app/reader/view/end_card.h"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

#include "app/reader/labels.h"
#include "app/reader/navigation.h"
#include "app/reader/view/floating_bar.h"
#include "app/services/covers.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/kbd.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::reader {

namespace {

namespace c = vorl::components;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with a share of
// 0.6 ends at 0.3.
fw::Hsla end_alpha(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

fw::LineHeight end_line(float rem) { return {fw::LineHeight::Unit::Rem, rem}; }

fw::AnyElement end_card_kicker(fw::Hsla colour, const char* icon, const char* text,
                               fw::Window& window, fw::App& app) {
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_row()
                            .items_center()
                            .gap(fw::rems(0.375f))
                            .text_size(fw::rems(0.75f))
                            .line_height(end_line(1))
                            .font_weight(600)
                            .text_color(colour)
                            .child(c::Icon(icon).size(14).color(colour).render(window, app))
                            .child(fw::AnyElement(fw::text(text))));
}

fw::AnyElement end_card_title(fw::Hsla colour, std::string text) {
  return fw::AnyElement(fw::div()
                            .id("end-card-title")
                            .text_size(fw::rems(1.5f))
                            .line_height(end_line(2))
                            .font_weight(700)
                            .text_color(colour)
                            .line_clamp(2)
                            .overflow_hidden()
                            .child(fw::AnyElement(fw::text(std::move(text)))));
}

fw::AnyElement end_card_meta_line(fw::Hsla colour, const std::vector<std::string>& texts) {
  std::string joined;
  for (const auto& text : texts) {
    // The separator goes in once something has been written, so the line never starts with one:
    // "Group" and "20 pages" join as "Group · 20 pages".
    if (!joined.empty()) joined += " \u00b7 ";
    joined += text;
  }
  return fw::AnyElement(fw::div()
                            .id("end-card-meta")
                            .text_size(fw::rems(0.875f))
                            .line_height(end_line(1.25f))
                            .text_color(colour)
                            .line_clamp(1)
                            .overflow_hidden()
                            .child(fw::AnyElement(fw::text(std::move(joined)))));
}

// A link to the series page: the router follows it as it follows every link.
fw::AnyElement end_card_series_button(vorl::router::Location route, const char* label,
                                      const fw::FocusHandle& focus, fw::Window& window,
                                      fw::App& app) {
  c::Button button = c::new_button("end-series", label);
  // The handle comes from the caller and not from this frame's button, so the focus can stay on
  // the button when the card is rebuilt.
  button.focus_handle = focus.tab_stop(true);
  return std::move(button)
      .with_icon("i-lucide-library")
      .with_size(c::ComponentSize::Lg)
      .with_color(vorl::theme::ColorRole::Neutral)
      .with_variant(vorl::theme::ColorVariant::Ghost)
      .with_link(std::move(route))
      .render(window, app);
}

std::optional<std::filesystem::path> series_cover_file(const records::Series* series,
                                                       fw::App& app) {
  // Gives nothing for a series that is not there or whose manifest names no cover. The pointer
  // test has to come first. Without a file the thumbnail falls back to an icon and the card has no
  // backdrop.
  if (!series || !series->manifest.manga.cover) return std::nullopt;
  return services::cover_path(*series->manifest.manga.cover, app);
}

// The series cover `width` wide and half again as high, or the book icon without one.
fw::AnyElement cover_thumbnail(const std::optional<std::filesystem::path>& cover, float width,
                               const vorl::theme::ResolvedTheme& theme, fw::Window& window,
                               fw::App& app) {
  // The box has a fixed size and does not shrink in the row: a width of 88 gives a height of 132,
  // and 104 gives 156. Its rounded, clipped edge also shapes the image inside.
  auto box = fw::div()
                 .id("end-card-cover")
                 .w(fw::px(width))
                 .h(fw::px(width * 1.5f))
                 .flex_none()
                 .rounded(6)
                 .overflow_hidden()
                 .bg(theme.surface_emphasis)
                 .flex()
                 .items_center()
                 .justify_center();
  if (cover) {
    // Fills the box by cropping, so a cover of other proportions is not distorted.
    box.child(fw::AnyElement(fw::img(fw::ImageSource{fw::ImageSource::Kind::File, cover->string()})
                                 .object_fit(fw::ObjectFit::Cover)
                                 .size_full()));
  } else {
    // The icon takes a quarter of the width, held between 14 and 32: 22 for a width of 88 and 26
    // for 104.
    box.child(c::Icon("i-lucide-book-image")
                  .size(std::clamp(width / 4, 14.0f, 32.0f))
                  .color(theme.text_muted)
                  .render(window, app));
  }
  return fw::AnyElement(std::move(box));
}

}  // namespace

// Index is zero-based and position is one-based. For index 4 of 10 the position is 5, there is a
// next chapter, 5 are to go and the progress is 50. An index beyond the list is tolerated: 12 of
// 10 gives position 10, no next chapter, 0 to go and 100.
EndCardFacts end_card_facts(std::size_t index, std::size_t count) {
  EndCardFacts facts;
  // The inner maximum keeps the position at 1 when the count is 0; the outer minimum keeps it from
  // passing the count.
  facts.position = std::min(std::max<std::size_t>(count, 1), index + 1);
  facts.has_next = index + 1 < count;
  // Both numbers are unsigned, so the comparison has to come before the subtraction, which would
  // otherwise wrap to a huge value. The next chapter is included in the figure.
  facts.to_go = count > index + 1 ? count - (index + 1) : 0;
  // Without chapters there is nothing to divide by, and the progress keeps its initial value.
  if (count > 0)
    facts.progress = static_cast<float>(facts.position) / static_cast<float>(count) * 100.0f;
  return facts;
}

// Collects what is known about the next chapter in a fixed order: group, page count, age. Unknown
// parts are skipped, so the list may be empty and the caller has to allow for that. The current
// time is passed in, so the age is worked out against the caller's clock.
std::vector<std::string> end_card_meta(const Reader& reader, const records::Chapter& next,
                                       std::int64_t now_unix, fw::App& app) {
  std::vector<std::string> meta;
  // Two things can leave the group out: no group picked, or one whose name is empty.
  if (const auto group = pick_chapter_group(next, reader.preferred_group); group && !group->empty())
    meta.push_back(*group);
  // There may be no query, or a query that has no data; in both cases the page count is left out.
  if (reader.next_pages_query) {
    if (const auto pages = reader.next_pages_query->data(app))
      meta.push_back(fmt::format("{} pages", pages->pages.size()));
  }
  // The formatter receives an age in seconds: a chapter published 7200 seconds before now_unix
  // passes 7200.
  if (next.published_at_unix)
    meta.push_back(vorl::use::format_relative_time(now_unix - *next.published_at_unix).str());
  return meta;
}

fw::AnyElement render_end_of_series(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  // The open chapter is dereferenced below for its index and number, so without one an empty
  // element is returned.
  if (!reader.open) return fw::AnyElement(fw::div());
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  const fw::Hsla accent = theme.primary;
  const fw::Hsla kicker = theme.primary;
  const fw::Hsla strong = theme.text_strong;
  const fw::Hsla muted = theme.text_muted;
  const fw::Hsla surface = theme.surface;
  const fw::Hsla border = theme.line;
  const fw::WeakEntity<Reader> weak = cx.weak_entity();

  // `series` is a plain pointer into what series_data holds, so series_data has to live as long as
  // the pointer is used, which is to the end of this function.
  const auto series_data = reader.series_query ? reader.series_query->data(cx) : nullptr;
  const records::Series* series = series_data.get();
  // A series without data counts as zero chapters. That makes has_next false and hides the
  // progress block, so the code below needs no separate loading case.
  const std::size_t count = series ? series->manifest.chapters.size() : 0;
  const std::size_t index = reader.open->chapter_index;
  const EndCardFacts facts = end_card_facts(index, count);
  const vorl::router::Location series_route = series_route_path(reader.source_id, reader.manga_id);

  // Header: the check, what was finished, and the progress through the series.
  auto title_column = fw::div().flex_1().flex().flex_col().min_w(fw::px(0));
  title_column.child(fw::AnyElement(
      fw::div()
          .id("end-card-finished")
          .text_size(fw::rems(0.875f))
          .line_height(end_line(1.25f))
          .font_weight(600)
          .text_color(strong)
          .child(fw::AnyElement(fw::text("Finished " + format_chapter_number(reader.open->chapter))))));
  // The line above takes its chapter from reader.open and can be shown at once; the title has to
  // wait for the series data.
  if (series) {
    title_column.child(fw::AnyElement(fw::div()
                                          .text_size(fw::rems(0.75f))
                                          .line_height(end_line(1))
                                          .text_color(muted)
                                          .truncate()
                                          .child(fw::AnyElement(
                                              fw::text(series->manifest.manga.title)))));
  }
  auto header = fw::div()
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(fw::rems(0.75f))
                    .py(fw::rems(1))
                    .px_(fw::rems(1.5f))
                    .border_b(1)
                    .border_color(border)
                    .child(fw::AnyElement(
                        fw::div()
                            .flex_none()
                            .size(fw::rems(2))
                            .rounded(9999)
                            .flex()
                            .items_center()
                            .justify_center()
                            .bg(end_alpha(accent, 0.15f))
                            .child(c::Icon("i-lucide-check").size(16).color(accent).render(window,
                                                                                           cx))))
                    .child(fw::AnyElement(std::move(title_column)));
  // With a single chapter the block could say nothing but "1 of 1" at full progress, so it starts
  // at two.
  if (count >= 2) {
    // Keeps its width of 120 while the title column gives way, so the count and the bar do not
    // move with the length of the title.
    header.child(fw::AnyElement(
        fw::div()
            .id("end-card-progress-block")
            .flex_none()
            .w(fw::px(120))
            .flex()
            .flex_col()
            .items_end()
            .gap(fw::rems(0.375f))
            .child(fw::AnyElement(fw::div()
                                      .id("end-card-count")
                                      .text_size(fw::rems(0.75f))
                                      .line_height(end_line(1))
                                      .text_color(muted)
                                      .child(fw::AnyElement(fw::text(
                                          fmt::format("{} of {}", facts.position, count))))))
            .child(fw::AnyElement(fw::div().w_full().child(
                c::Progress(fw::ElementId("end-series-progress"))
                    .with_value(facts.progress)
                    .render(window, cx))))));
  }

  // Body: the next chapter, or the end for now.
  auto body = fw::div().flex_1().flex().flex_col().gap(fw::rems(0.5f)).min_w(fw::px(0));
  float cover_width = 88;
  // Taken for the last chapter and also when no series data is at hand, so `series` may be null in
  // this branch.
  if (!facts.has_next) {
    body.child(end_card_kicker(kicker, "i-lucide-party-popper", "THE END FOR NOW", window, cx));
    body.child(end_card_title(strong, "You're all caught up"));
    // The sentence with the number needs a plural, so counts of 0 and 1 get the general text.
    body.child(end_card_meta_line(
        muted, {count <= 1 ? std::string("New chapters show up in Updates.")
                           : fmt::format("That's all {} chapters so far. New ones show up in "
                                         "Updates.",
                                         count)}));
    // The series link uses handle 1 in both branches and handle 0 belongs to the next-chapter
    // button. Keeping the slots fixed means a handle does not change its meaning when the card
    // switches branch.
    body.child(
        fw::AnyElement(fw::div()
                           .pt(fw::rems(0.75f))
                           .child(end_card_series_button(series_route, "Back to the series",
                                                         reader.end_card_buttons[1], window, cx))));
  } else {
    cover_width = 104;
    // has_next holds just when index + 1 < count, and a count above 0 needs a series, so neither
    // the pointer nor the index needs another check here.
    const records::Chapter& next = series->manifest.chapters[index + 1];
    const auto meta = end_card_meta(reader, next, unix_now(cx.app()), cx);
    const auto next_pages = reader.next_pages_query ? reader.next_pages_query->data(cx) : nullptr;
    // No data for the next chapter's pages counts as not downloaded, so the badge does not appear
    // on a guess.
    const bool next_downloaded = next_pages && next_pages->downloaded;
    // The click comes after this call has ended, so the handler goes through the weak handle and
    // must not capture `reader`.
    auto next_button = c::button_on_click(
        c::new_button("end-next-chapter", "Read " + format_chapter_number(next))
            .with_size(c::ComponentSize::Lg),
        [weak](const fw::ClickEvent&, fw::Window&, fw::App& app) {
          static_cast<void>(weak.update(
              app, [&](Reader& r, fw::Context<Reader>& cx) { open_next_chapter(r, cx); }));
        });
    next_button.focus_handle = reader.end_card_buttons[0].tab_stop(true);
    // This draws the key beside the label and no more; the button's own handler above reacts to
    // clicks, and nothing in this function binds the key.
    next_button.trailing_slot =
        std::make_shared<fw::AnyElement>(c::Kbd("enter").size(c::KbdSize::Sm).render(window, cx));
    body.child(end_card_kicker(kicker, "i-lucide-arrow-right", "UP NEXT", window, cx));
    body.child(end_card_title(strong, chapter_display_title(next)));
    // An empty list would still produce a line and its gap in the column.
    if (!meta.empty()) body.child(end_card_meta_line(muted, meta));
    // The row is made when at least one badge will go in it, so no empty row takes up a gap. to_go
    // includes the next chapter, so at 1 that chapter is the last and a count would add nothing:
    // index 4 of 6 shows no count, index 3 of 6 shows "2 chapters to go".
    if (facts.to_go > 1 || next_downloaded) {
      auto badges = fw::div().id("end-card-badges").flex().flex_row().gap(fw::rems(0.375f));
      if (next_downloaded) {
        badges.child(c::Badge{}
                         .with_label("Downloaded")
                         .with_icon("i-lucide-hard-drive-download")
                         .with_color(vorl::theme::ColorRole::Success)
                         .with_variant(vorl::theme::ColorVariant::Soft)
                         .with_size(1)
                         .render(window, cx));
      }
      if (facts.to_go > 1) {
        badges.child(c::Badge{}
                         .with_label(fmt::format("{} chapters to go", facts.to_go))
                         .with_color(vorl::theme::ColorRole::Neutral)
                         .with_variant(vorl::theme::ColorVariant::Soft)
                         .with_size(1)
                         .render(window, cx));
      }
      body.child(fw::AnyElement(std::move(badges)));
    }
    // The two buttons may wrap onto separate lines when the card is narrow.
    body.child(
        fw::AnyElement(fw::div()
                           .pt(fw::rems(0.75f))
                           .flex()
                           .flex_row()
                           .flex_wrap()
                           .gap(fw::rems(0.5f))
                           .child(std::move(next_button).render(window, cx))
                           .child(end_card_series_button(series_route, "Series",
                                                         reader.end_card_buttons[1], window, cx))));
  }

  // Looked up once and used twice: for the faded backdrop and for the thumbnail.
  const auto cover = series_cover_file(series, cx);
  // The card is 600 wide but yields to a narrower parent. Clipping its overflow keeps the backdrop
  // layers inside the rounded corners. It is positioned, so the absolute layers below are measured
  // against it.
  auto base = fw::div()
                  .id("end-card")
                  .relative()
                  .w(fw::px(600))
                  .max_w(fw::percent(100))
                  .rounded(16)
                  .overflow_hidden()
                  .border(1)
                  .border_color(border)
                  .bg(surface)
                  .shadow({fw::BoxShadow{.offset = {0, 25},
                                         .blur = 50,
                                         .spread = -12,
                                         .color = fw::Hsla{0, 0, 0, 0.25f}}});
  // The card takes the pointer from the stage; under the touch layout a swipe still scrolls it.
  fw::Div card = c::touch_layout(cx.app()) ? std::move(base).block_mouse_except_scroll()
                                           : std::move(base).block_mouse();
  // Children are painted in the order they are added: the backdrop first, then the veil, then the
  // content. Moving the content ahead of the others would put them over the text.
  if (cover) {
    card.child(fw::AnyElement(fw::div().absolute().inset(fw::px(0)).opacity(0.3f).child(
        fw::AnyElement(fw::img(fw::ImageSource{fw::ImageSource::Kind::File, cover->string()})
                           .object_fit(fw::ObjectFit::Cover)
                           .size_full()))));
  }
  // A veil of the surface colour keeps the text legible over the cover. It starts at 0.6 of the
  // surface's alpha and reaches 0.96 by 55% of the way, so the cover shows through mostly near the
  // start. Without a cover it lies on the same surface colour.
  card.child(fw::AnyElement(fw::div().absolute().inset(fw::px(0)).bg(
      fw::LinearGradient{.angle_degrees = 90,
                         .from = {end_alpha(surface, 0.6f), 0},
                         .to = {end_alpha(surface, 0.96f), 0.55f}})));
  // The content is the one layer in the normal flow, so it sets the card's height and the two
  // absolute layers stretch to match.
  card.child(fw::AnyElement(
      fw::div()
          .relative()
          .flex()
          .flex_col()
          .child(fw::AnyElement(std::move(header)))
          .child(fw::AnyElement(
              fw::div()
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(fw::rems(1.5f))
                  .p(fw::rems(1.5f))
                  .child(fw::AnyElement(
                      fw::div()
                          .flex_none()
                          .rounded(6)
                          .shadow({fw::BoxShadow{.offset = {0, 10},
                                                 .blur = 15,
                                                 .spread = -3,
                                                 .color = fw::Hsla{0, 0, 0, 0.1f}},
                                   fw::BoxShadow{.offset = {0, 4},
                                                 .blur = 6,
                                                 .spread = -4,
                                                 .color = fw::Hsla{0, 0, 0, 0.1f}}})
                          .child(cover_thumbnail(cover, cover_width, theme, window, cx))))
                  .child(fw::AnyElement(std::move(body)))))));

  // Plays again for each chapter, not on a redraw.
  auto motion = vorl::motion::animated(
      fw::ElementId("end-card-in", static_cast<std::int64_t>(index)), fw::AnyElement(std::move(card)));
  // The card starts 16 lower and fully transparent, then rises into place as it fades in.
  motion.initial = vorl::motion::MotionValues{.y = 16, .opacity = 0};
  motion.transition = vorl::motion::Timed{.easing = &ease_out_quint, .duration = kEndCardEntry};
  return std::move(motion).into_element();
}

}  // namespace velpra::ui::reader
