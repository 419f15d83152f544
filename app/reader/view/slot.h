#pragma once
// One page of the stage in the box the layout gave it: its picture (or the column of its tiles
// when it is tall) cut to the part to show, a loading placeholder while it is on its way, and
// what went wrong with the ways to fetch it again when it failed. UI thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/reader/reader.h"
#include "framework/element/element.h"
#include "framework/scene/scene.h"

namespace velpra::ui::reader {

// The part of the trimmed page to show: left, top, right, bottom as fractions.
using VisiblePart = std::array<float, 4>;
inline constexpr VisiblePart kWholePage{0, 0, 1, 1};

// Rows of the page's box (its drawn picture, top at 0) that are worth pictures; tiles outside
// ask for none yet. None: every tile.
struct TileBand {
  float top = 0;
  float bottom = 0;
};

struct PageSlotView {
  std::uint32_t index = 0;
  float width = 1;
  float height = 1;
  VisiblePart visible = kWholePage;
  std::optional<TileBand> band;
  // Rows of the box on screen and clear of the reader's corner pill, where a failed page centres
  // its message and buttons; none: the whole box.
  std::optional<TileBand> on_screen;
  // Shown to the reader. Hidden (a neighbour spread), the page's picture and failure carry no
  // accessible names, and a failed page offers no buttons: unseen, they would take the clicks and
  // the focus meant for the page on screen.
  bool shown = true;
  // False: the picture waits its turn: its element is drawn, asking for nothing yet.
  bool picture = true;
};

// The small loader a page picture shows while it decodes: id ("page-decoding", page number).
fw::AnyElement page_decoding_placeholder(fw::Hsla color, std::uint32_t page_number);

// One picture of a page (a whole page or one tile) drawn at `width` × `height`, decoded at that
// size off the UI thread. While it decodes the decoding placeholder shows; when the picture
// cannot be made the page answers for it (`apply_picture_failure`): it fails with the decoder's
// text, or loads again once when its file went from the cache.
struct PageImage {
  fw::WeakEntity<Reader> reader;
  std::uint32_t index = 0;
  std::filesystem::path file;
  fw::ElementId id;
  float width = 1;
  float height = 1;
  std::optional<fw::ColorMatrix> matrix;
  fw::Hsla placeholder_color;
  // False: the picture is not asked for yet (it waits for others to decode first) and shows no
  // decoding placeholder.
  bool ask = true;
};
fw::AnyElement page_image_element(PageImage image);

// The tiles of a tall page, top to bottom, in a picture `height` high: each a page picture; those
// outside `band` do not ask for theirs yet.
std::vector<fw::AnyElement> page_tile_elements(const PageImage& page,
                                               std::span<const std::filesystem::path> tiles,
                                               float source_height, float height,
                                               const std::optional<TileBand>& band);

// Whether the page at `view.index` has nothing more to decode for its box: its picture is made
// (or failed) at the size the box draws it, or the page failed or was cut into tiles. A page not
// loaded yet has its picture still to come. The view being drawn draws again when it lands.
bool page_picture_loaded(const Reader& reader, const PageSlotView& view,
                         const ReaderSettings& settings, fw::Window& window, fw::App& app);

// Asks for the pictures the page at `view.index` would draw in its box (its tiles inside
// `view.band`) without building it, adding those made to `held`: pictures wanted soon, such as
// where a jump lands. With `tile_scale` below 1, a tiled page's tiles are asked for that much
// smaller, as stand-ins the painter stretches while the tiles at their size are made; an untiled
// page, and a tile still being cut, then ask for nothing. A page not loaded yet asks for nothing.
void ask_page_pictures(const Reader& reader, const PageSlotView& view,
                       const ReaderSettings& settings, fw::Window& window, fw::App& app,
                       std::vector<std::shared_ptr<const void>>& held, float tile_scale = 1.0f);

// The page at `view.index` in its box; empty without an open chapter with a page list.
fw::AnyElement render_page_loading(Reader& reader, const fw::WeakEntity<Reader>& self,
                                   const PageSlotView& view, const ReaderSettings& settings,
                                   fw::App& app);

}  // namespace velpra::ui::reader
