#pragma once
// A series record as the cards draw it: its ids, title and cover picture, and the plain card
// (cover, title, a line under it) that a caller wraps in its own link or clickable frame.

#include <optional>
#include <string>

#include "app/widgets/cards.h"
#include "src/records/manga.h"

namespace velpra::ui::widgets {

// The cover address goes to the image loader as it is.
SeriesLinkData series_link_of(const records::Manga& manga, std::string resume_label = {});

// A card `width` wide: the 2:3 cover (or the placeholder icon), the title in at most two lines
// and, when given, `line` in muted text. No link of its own.
fw::AnyElement series_card_frame(const SeriesLinkData& series, std::optional<std::string> line,
                                 float width, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::widgets
