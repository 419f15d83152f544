/*
 * Turns a manga record into the data a series card needs and draws the card: a cover box above a
 * title and an optional second line. The cover is resolved while the link data is made, so drawing
 * starts from an origin that is already chosen and falls back to an icon when there is none. The
 * card comes either as a box that a caller can still extend or as a finished element.
 */
#include "app/widgets/series_link.h"

#include <algorithm>
#include <utility>

#include "app/services/covers.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/icon.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::widgets {

SeriesLinkData series_link_of(const records::Manga& manga, fw::App& app,
                              std::string resume_label) {
  // The values are given by position and must follow the order of the struct's fields. The empty
  // fourth one is the cover, filled in on the next step.
  SeriesLinkData data{manga.attribution.source.text, manga.id.text, manga.title, std::nullopt,
                      std::move(resume_label)};
  data.cover = cover_origin(manga.cover, app);
  return data;
}

// Once the cover service is installed, the result is a file it names or nothing at all; the remote
// address is not used as a fallback. An empty result makes the card show its icon.
std::optional<vorl::components::ImageOrigin> cover_origin(const std::optional<url::Url>& cover,
                                                          fw::App& app) {
  if (!cover) return std::nullopt;
  // A window drawn without the service (a picture of one page) loads the address as it is.
  if (!app.has_global<services::Covers>()) {
    return vorl::components::RemoteUri{std::string(cover->href())};
  }
  if (auto file = services::cover_path(*cover, app)) {
    return vorl::components::FilePath{std::move(*file)};
  }
  return std::nullopt;
}

fw::AnyElement series_card_frame(const SeriesLinkData& series, std::optional<std::string> line,
                                 float width, fw::Window& window, fw::App& app,
                                 std::optional<float> progress) {
  return fw::AnyElement(series_card_column(series, std::move(line), width, window, app, progress));
}

// Lays the card out `width` wide with a cover one and a half times as high, so 120 gives a cover
// of 120 by 180. The cover's layers are added from back to front: picture or icon, ring, then
// progress bar. A change in that order would change what hides what.
fw::Div series_card_column(const SeriesLinkData& series, std::optional<std::string> line,
                           float width, fw::Window& window, fw::App& app,
                           std::optional<float> progress) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // Scales with the window's root text size: 6 pixels when that is 16. The ring uses the same
  // radius as the cover, so their corners line up.
  const float radius = 0.375f * window.rem_size();
  // Multiplies the opacity the colour already has, so a theme colour at 0.5 becomes 0.3 and does
  // not jump to 0.6.
  const auto faint = [](fw::Hsla c) { return fw::with_alpha(c, c.a * 0.6f); };
  auto cover = fw::div()
                   .id(fw::ElementId(fw::StaticText("series-card-cover")))
                   .relative()
                   .w(fw::px(width))
                   .h(fw::px(width * 1.5f))
                   .rounded(radius)
                   .overflow_hidden()
                   .bg(theme.surface_subtle)
                   .flex()
                   .items_center()
                   .justify_center();
  if (series.cover) {
    // Loaded at the size of the box it fills: made for that box, it is copied as it is.
    cover.child(sized_image_element(
        *series.cover, {.width = width, .height = width * 1.5f, .fill_parent = true}));
  } else {
    // A quarter of the width, held between 14 and 32: a card of 120 gets 30, one of 40 gets 14 and
    // not 10, and one of 200 gets 32 and not 50.
    cover.child(vorl::components::Icon("i-lucide-book-image")
                    .size(std::clamp(width / 4, 14.0f, 32.0f))
                    .color(theme.text_muted)
                    .render(window, app));
  }
  // The ring lies over the picture, so the picture keeps the whole box.
  cover.child(fw::AnyElement(fw::div()
                                 .absolute()
                                 .top(fw::px(0))
                                 .left(fw::px(0))
                                 .right(fw::px(0))
                                 .bottom(fw::px(0))
                                 .rounded(radius)
                                 .border(1)
                                 .border_color(faint(theme.line))));
  // No progress means no bar at all, while a progress of 0 still draws the empty track.
  if (progress) {
    // Keeps the fill within the cover for a share outside 0 to 1. On a card 120 wide, 0.25 gives a
    // fill of 30, and both 1 and 1.7 give 120.
    const float share = std::clamp(*progress, 0.0f, 1.0f);
    cover.child(fw::AnyElement(
        fw::div()
            .absolute()
            .left(fw::px(0))
            .right(fw::px(0))
            .bottom(fw::px(0))
            .h(fw::px(3))
            .bg(faint(theme.surface_emphasis))
            .child(fw::AnyElement(fw::div()
                                      .id(fw::ElementId(fw::StaticText("series-card-progress")))
                                      .h_full()
                                      .w(fw::px(width * share))
                                      .bg(theme.primary)))));
  }
  // The title is cut at two lines, so a long one can't stretch the card without limit.
  auto caption =
      fw::div()
          .flex()
          .flex_col()
          .gap(fw::layout::rems(0.125f))
          .child(fw::AnyElement(
              fw::div()
                  .text_size(fw::layout::rems(0.875f))
                  .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                  .font_weight(500)
                  .text_color(theme.text_strong)
                  .line_clamp(2)
                  .overflow_hidden()
                  .child(fw::AnyElement(fw::text(series.title)))));
  // Without a second line nothing is added, so the caption leaves no blank row or extra gap under
  // the title.
  if (line) {
    caption.child(fw::AnyElement(fw::div()
                                     .text_size(fw::layout::rems(0.75f))
                                     .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1})
                                     .text_color(theme.text_muted)
                                     .child(fw::AnyElement(fw::text(std::move(*line))))));
  }
  return fw::div()
      .id(fw::ElementId(fw::StaticText("series-card")))
      .flex()
      .flex_col()
      .gap(fw::layout::rems(0.5f))
      .w(fw::px(width))
      .child(fw::AnyElement(std::move(cover)))
      .child(fw::AnyElement(std::move(caption)));
}

}  // namespace velpra::ui::widgets
