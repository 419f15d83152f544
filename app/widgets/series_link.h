#pragma once
// A series record as the cards draw it: its ids, title and cover picture, and the plain card
// (cover, title, a line under it) that a caller wraps in its own link or clickable frame.

#include <memory>
#include <optional>
#include <string>

#include "app/widgets/cards.h"
#include "framework/element/div.h"
#include "src/records/manga.h"

namespace velpra::ui::widgets {

// The cover is the covers service's file for it: a local series' cover is a file of the app's
// own folder, which the image loader would not fetch, and a cover that failed counts for the
// page's covers notice. Until it is there the card shows the placeholder. A tracked read.
SeriesLinkData series_link_of(const records::Manga& manga, fw::App& app,
                              std::string resume_label = {});
// What a card draws for the cover `cover` now, by the rule above.
std::optional<vorl::components::ImageOrigin> cover_origin(const std::optional<url::Url>& cover,
                                                          fw::App& app);

// A card `width` wide: the 2:3 cover (or the placeholder icon) under a faint ring, with
// `progress` (clamped to [0, 1]) as a thin bar along its bottom edge when given, then the title
// in at most two lines and, when given, `line` in muted text, wrapping. No link of its own.
fw::AnyElement series_card_frame(const SeriesLinkData& series, std::optional<std::string> line,
                                 float width, fw::Window& window, fw::App& app,
                                 std::optional<float> progress = std::nullopt);
// The same card as its column, for a caller that adds rows under it, spaced as the card's own.
fw::Div series_card_column(const SeriesLinkData& series, std::optional<std::string> line,
                           float width, fw::Window& window, fw::App& app,
                           std::optional<float> progress = std::nullopt);

}  // namespace velpra::ui::widgets
