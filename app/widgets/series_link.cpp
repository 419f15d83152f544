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
  SeriesLinkData data{manga.attribution.source.text, manga.id.text, manga.title, std::nullopt,
                      std::move(resume_label)};
  data.cover = cover_origin(manga.cover, app);
  return data;
}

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
                                 std::shared_ptr<fw::TextLook> title_look) {
  return fw::AnyElement(
      series_card_column(series, std::move(line), width, window, app, std::move(title_look)));
}

fw::Div series_card_column(const SeriesLinkData& series, std::optional<std::string> line,
                           float width, fw::Window& window, fw::App& app,
                           std::shared_ptr<fw::TextLook> title_look) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  constexpr float kBorder = 1;
  auto cover = fw::div()
                   .w(fw::px(width))
                   .h(fw::px(width * 1.5f))
                   .rounded(6)
                   .overflow_hidden()
                   .bg(theme.surface_subtle)
                   .border(kBorder)
                   .border_color(theme.line_subtle)
                   .flex()
                   .items_center()
                   .justify_center();
  if (series.cover) {
    // Loaded at the size inside the border, which it fills: made for that box, it is copied as
    // it is.
    cover.child(sized_image_element(
        *series.cover,
        {.width = width - 2 * kBorder, .height = width * 1.5f - 2 * kBorder, .fill_parent = true}));
  } else {
    cover.child(vorl::components::Icon("i-lucide-book-image")
                    .size(std::clamp(width / 4, 14.0f, 32.0f))
                    .color(theme.text_muted)
                    .render(window, app));
  }
  auto column =
      fw::div()
          .flex()
          .flex_col()
          .gap(fw::px(6))
          .w(fw::px(width))
          .child(fw::AnyElement(std::move(cover)))
          .child(fw::AnyElement(
              fw::div()
                  .text_size(fw::layout::rems(0.875f))
                  .font_weight(500)
                  .line_clamp(2)
                  .overflow_hidden()
                  .child(fw::AnyElement(fw::text(series.title).keep_look(std::move(title_look))))));
  if (line) {
    column.child(fw::AnyElement(fw::div()
                                    .text_size(fw::layout::rems(0.75f))
                                    .text_color(theme.text_muted)
                                    .truncate()
                                    .child(fw::AnyElement(fw::text(std::move(*line))))));
  }
  return fw::Div(std::move(column));
}

}  // namespace velpra::ui::widgets
