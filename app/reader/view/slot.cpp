/*
 * Turns one slot of the open page list into what is drawn for it: a loader while the page is on
 * its way, a message with retry buttons when it failed, or its picture, as one file or a column of
 * tiles. A ready page is placed so that its crop fills the slot exactly, with the rest of the
 * picture clipped away. Drawing, asking ahead and the loaded check share the same placement and
 * request helpers, so they agree on the picture's size. A picture that fails while drawn is
 * reported back to the reader after the frame.
 */
#include "app/reader/view/slot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/results.h"
#include "app/reader/store/tiles.h"
#include "framework/asset/image_asset.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/icon.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

namespace vc = vorl::components;

struct SlotColors {
  fw::Hsla background;
  fw::Hsla text;
  fw::Hsla title;
};

fw::LineHeight slot_line(float rems) { return {fw::LineHeight::Unit::Rem, rems}; }

SlotColors slot_colors(fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  return {theme.surface_subtle, theme.text_muted, theme.text_strong};
}

fw::Div icon_with_id(fw::ElementId id, std::string name, float size) {
  return std::move(fw::div().id(std::move(id)).flex().child(vc::Icon(std::move(name)).size(size)));
}

// The picture could not be made after the page loaded; the page answers for it after the frame.
void note_picture_failure(const fw::WeakEntity<Reader>& reader, std::uint32_t index,
                          std::filesystem::path file, std::string error, fw::App& app) {
  // Deferred because the loader calls this while elements are being drawn, when the reader should
  // not be changed. The reader is held weakly, so a waiting report does not keep it alive.
  app.defer([reader, index, file = std::move(file), error = std::move(error)](fw::App& app) {
    static_cast<void>(reader.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
      apply_picture_failure(r, index, file, error, cx);
    }));
  });
}

// H is the height of the whole picture, not of the slot, and the band is counted in that picture's
// rows. An empty tile list means the page is a single file.
fw::AnyElement picture_box_contents(const PageImage& page, const DecodedPage& decoded, float H,
                                    float source_height, const std::optional<TileBand>& band) {
  if (decoded.tiles.empty()) return page_image_element(page);
  auto column = fw::div().flex().flex_col();
  for (auto& tile : page_tile_elements(page, decoded.tiles, source_height, H, band)) {
    column.child(std::move(tile));
  }
  return fw::AnyElement(std::move(column));
}

// The page's box while it has no picture: its message centred in the slot's colours.
fw::Div slot_placeholder_box(const PageSlotView& view, const SlotColors& colors) {
  return std::move(fw::div()
                       .w(fw::px(view.width))
                       .h(fw::px(view.height))
                       .flex()
                       .flex_col()
                       .items_center()
                       .justify_center()
                       .gap(fw::rems(0.5f))
                       .bg(colors.background)
                       .text_color(colors.text));
}

fw::AnyElement loading_placeholder(const PageSlotView& view, const SlotColors& colors) {
  auto box = slot_placeholder_box(view, colors);
  const std::uint32_t number = view.index + 1;
  box.child(fw::div()
                .flex()
                .flex_col()
                .items_center()
                .gap(fw::rems(0.5f))
                .child(icon_with_id(fw::ElementId("page-loading", view.index),
                                    "i-lucide-loader-circle", 22))
                .child(fw::div()
                           .text_size(fw::rems(0.875f))
                           .line_height(slot_line(1.25f))
                           .child("Page " + std::to_string(number))));
  return fw::AnyElement(std::move(box));
}

// The button holds the reader weakly and passes it to the press action at click time. The notify
// after the action redraws the view, so a press need not do that itself.
vc::Button retry_button(fw::ElementId id, std::string label, const fw::WeakEntity<Reader>& self,
                        std::function<void(Reader&, fw::Context<Reader>&)> press) {
  vc::Button button = vc::new_button(std::move(id), std::move(label));
  button.on_click = std::make_shared<const vc::ButtonClick>(
      [self, press = std::move(press)](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        static_cast<void>(self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
          press(r, cx);
          cx.notify();
        }));
      });
  return button;
}

// Reads the open page list without checking it, so the caller must have done so, as
// render_page_loading does.
fw::AnyElement failed_placeholder(const Reader& reader, const fw::WeakEntity<Reader>& self,
                                  const PageSlotView& view, const std::string& error,
                                  const SlotColors& colors) {
  auto box = slot_placeholder_box(view, colors);
  if (view.on_screen) {
    // Centred in the part on screen: a tall box's centre can sit under the corner pill or below
    // the view.
    const float top = std::clamp(view.on_screen->top, 0.0f, view.height);
    // The lower limit is top, which keeps the clamp's bounds in order and the part from turning
    // negative. With a height of 2000 and 1500 to 2400 on screen, top is 1500 and bottom 2000, so
    // the message is centred around row 1750.
    const float bottom = std::clamp(view.on_screen->bottom, top, view.height);
    // When no part of the box is on screen no padding is set, and the message stays centred in the
    // whole box.
    if (bottom > top) box.pt(fw::px(top)).pb(fw::px(view.height - bottom));
  }
  const std::uint32_t index = view.index;
  const std::string number = std::to_string(index + 1);
  const std::size_t failed = failed_page_indices(reader.open->page_list->slots).size();

  auto buttons = fw::div().flex().flex_wrap().justify_center().gap(fw::rems(0.5f));
  // Unseen, its buttons would lie over the page on screen, taking its clicks and the focus.
  if (view.shown) {
    // With two or more failed pages the card offers both the retry of all and the retry of this
    // one. A single failure gets one plain button, as both would do the same.
    if (failed >= 2) {
      vc::Button all = retry_button(
          fw::ElementId("page-retry-all", index), "Fetch all " + std::to_string(failed), self,
          [](Reader& r, fw::Context<Reader>& cx) { retry_failed_pages(r, cx); });
      all.icon = "i-lucide-rotate-cw";
      all.accessible_label = "Fetch all " + std::to_string(failed) + " missing pages";
      buttons.child(std::move(all));
      // The index is captured by value, since the click comes long after this view has gone out of
      // scope.
      vc::Button one =
          retry_button(fw::ElementId("page-retry", index), "Just this one", self,
                       [index](Reader& r, fw::Context<Reader>& cx) { retry_page(r, index, cx); });
      one.accessible_label = "Try page " + number + " again";
      buttons.child(std::move(one)
                        .with_size(vc::ButtonSize::Sm)
                        .with_variant(vorl::theme::ColorVariant::Outline)
                        .with_color(vorl::theme::ColorRole::Neutral));
    } else {
      vc::Button again =
          retry_button(fw::ElementId("page-retry", index), "Try again", self,
                       [index](Reader& r, fw::Context<Reader>& cx) { retry_page(r, index, cx); });
      again.icon = "i-lucide-rotate-cw";
      again.accessible_label = "Try again";
      buttons.child(std::move(again)
                        .with_size(vc::ButtonSize::Sm)
                        .with_variant(vorl::theme::ColorVariant::Outline)
                        .with_color(vorl::theme::ColorRole::Neutral));
    }
  }

  const std::string title = "Page " + number + " didn't load";
  auto card = fw::div();
  if (view.shown) {
    // Named for assistive technology as it reads: what failed, why, and its retries inside.
    static_cast<void>(std::move(card)
                          .role(fw::accessibility::Role::Group)
                          .accessible_name(title)
                          .accessible_description(error));
  }
  // The card is moved again here on purpose: the naming above changed it in place and left it
  // usable.
  box.child(std::move(card)
                .flex()
                .flex_col()
                .items_center()
                .gap(fw::rems(0.75f))
                .max_w(fw::px(320))
                .px_(fw::rems(1))
                .child(vc::Icon("i-lucide-image-off").size(26))
                .child(fw::div()
                           .text_size(fw::rems(0.875f))
                           .line_height(slot_line(1.25f))
                           .font_weight(500)
                           .text_color(colors.title)
                           .child(title))
                .child(fw::div()
                           .text_size(fw::rems(0.75f))
                           .line_height(slot_line(1))
                           .text_align(fw::TextAlign::Center)
                           .child(error))
                .child(std::move(buttons)));
  return fw::AnyElement(std::move(box));
}

// Gives the size a picture is requested at, in device pixels, with each side at least one logical
// pixel before scaling. A width of 0.4 is therefore requested as 1. The filter's matrix is part of
// the request, so another filter asks for another picture.
fw::DrawnImage page_drawn_image(float width, float height,
                                const std::optional<fw::ColorMatrix>& matrix, float scale) {
  return {fw::device_pixels(std::max(1.0f, width), scale),
          fw::device_pixels(std::max(1.0f, height), scale), fw::ObjectFit::Fill, false, matrix};
}

// Where the trimmed page is drawn for the slot: its whole picture's size and the crop's corners
// as fractions of it; none when the crop leaves nothing.
struct PicturePlace {
  float width = 1, height = 1;
  float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
};
// Nests two crops: the trim is in fractions of the file, the visible part in fractions of the
// trimmed page. With a trim from 0.1 to 0.9 across and the right half visible, x0 is 0.1 + 0.8 ×
// 0.5 = 0.5 and x1 is 0.9. A slot 400 wide then needs a picture 400 / 0.4 = 1000 wide, of which
// columns 500 to 900 show.
std::optional<PicturePlace> picture_place(const DecodedPage& page, const PageSlotView& view) {
  const auto [tx0, ty0, tx1, ty1] = page.trim;
  const auto [vx0, vy0, vx1, vy1] = view.visible;
  PicturePlace place{.x0 = tx0 + (tx1 - tx0) * vx0,
                     .y0 = ty0 + (ty1 - ty0) * vy0,
                     .x1 = tx0 + (tx1 - tx0) * vx1,
                     .y1 = ty0 + (ty1 - ty0) * vy1};
  // Must come before the divisions below, which would give an infinite or negative size for an
  // empty or reversed crop.
  if (place.x1 - place.x0 <= 0 || place.y1 - place.y0 <= 0) return std::nullopt;
  place.width = std::max(1.0f, view.width) / (place.x1 - place.x0);
  place.height = std::max(1.0f, view.height) / (place.y1 - place.y0);
  return place;
}

}  // namespace

fw::AnyElement page_decoding_placeholder(fw::Hsla color, std::uint32_t page_number) {
  return fw::AnyElement(
      fw::div().size_full().flex().items_center().justify_center().text_color(color).child(
          icon_with_id(fw::ElementId("page-decoding", page_number), "i-lucide-loader-circle", 20)));
}

// Builds the element for one file, a whole page or a tile. The loader captures its values by copy
// because it runs later, when the image passed in is gone.
fw::AnyElement page_image_element(PageImage image) {
  const std::uint32_t number = image.index + 1;
  const float width = std::max(1.0f, image.width);
  const float height = std::max(1.0f, image.height);
  fw::ImageSource source{fw::ImageSource::Kind::File, image.file.string()};
  fw::ImageLoader loader = [source, width, height, matrix = image.matrix, reader = image.reader,
                            index = image.index, file = image.file, ask = image.ask](
                               fw::Window& window,
                               fw::App& app) -> std::optional<fw::AssetResult<fw::RenderImage>> {
    // No result here means still waiting: no picture is requested, and no failure can be noted.
    if (!ask) return std::nullopt;
    auto picture = fw::use_image(window, app, source,
                                 page_drawn_image(width, height, matrix, window.scale_factor()));
    // The optional tells whether loading has ended and the result inside whether it worked, so
    // both are tested. The error is also returned, which makes the element draw its empty failure
    // box for this frame.
    if (picture && !*picture) note_picture_failure(reader, index, file, picture->error(), app);
    return picture;
  };
  const fw::Hsla color = image.placeholder_color;
  auto picture =
      fw::LoadedImg(image.id, std::move(loader))
          .object_fit(fw::ObjectFit::Fill)
          .w(fw::px(width))
          // A tile may be shown no rows high; its picture is still made a row high.
          .h(fw::px(std::max(0.0f, image.height)))
          .flex_none()
          // The reader asks for the pages it decodes ahead itself, near the viewport or not.
          .load_anywhere()
          // Until the page turns failed, at the end of this frame.
          .failure([](fw::Window&, fw::App&) { return fw::AnyElement(fw::div().size_full()); });
  // A picture waiting its turn decodes nothing yet, so it shows no decoding placeholder (whose
  // delay would draw frame after frame while the pictures ahead of it decode).
  if (image.ask) {
    static_cast<void>(std::move(picture).loading([color, number](fw::Window&, fw::App&) {
      return page_decoding_placeholder(color, number);
    }));
  }
  if (image.matrix) static_cast<void>(std::move(picture).color_matrix(*image.matrix));
  return fw::AnyElement(std::move(picture));
}

// Makes one element per span, in order from the top, to be stacked without gaps. Tiles outside the
// band still get an element of their full height, so the column keeps its size and nothing shifts
// as the band moves.
std::vector<fw::AnyElement> page_tile_elements(const PageImage& page,
                                               std::span<const std::filesystem::path> tiles,
                                               float source_height, float height,
                                               const std::optional<TileBand>& band) {
  std::vector<fw::AnyElement> out;
  // The source height is rounded to whole rows, at least one, before the spans are worked out for
  // the drawn height.
  const auto rows = static_cast<std::uint32_t>(std::max(1.0f, std::round(source_height)));
  const std::vector<TileSpan> spans = page_tile_spans(rows, tiles.size(), height);
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TileSpan& span = spans[i];
    // Without a band every tile counts as inside. The edges are included: for a band starting at
    // 1000, a tile from 600 to 1000 is asked for, while one from 500 to 900 is not.
    const bool inside = !band || (span.top + span.height >= band->top && span.top <= band->bottom);
    // The copy keeps the page's reader, index, width and filter, so a tile that fails is reported
    // as a failure of its whole page.
    PageImage tile = page;
    // Relies on page_tile_spans giving no more spans than there are tiles, in the same order.
    tile.file = tiles[i];
    // Numbered by tile alone. The page's index is in the id of the box around the column.
    tile.id = fw::ElementId("page-tile", static_cast<std::int64_t>(i));
    tile.height = span.height;
    // A tile far from the view is drawn without asking for its picture, so it decodes nothing
    // until the band reaches it.
    tile.ask = page.ask && inside && span.height > 0;
    out.push_back(page_image_element(std::move(tile)));
  }
  return out;
}

// True means there is nothing to wait for, not that a picture exists: a closed reader, an index
// past the list, a failed page and an empty crop all answer true.
bool page_picture_loaded(const Reader& reader, const PageSlotView& view,
                         const ReaderSettings& settings, fw::Window& window, fw::App& app) {
  if (!reader.open || !reader.open->page_list) return true;
  const PageList& list = *reader.open->page_list;
  if (view.index >= list.slots.size()) return true;
  const auto& state = list.slots[view.index].state;
  if (std::holds_alternative<PageSlot::Failed>(state)) return true;
  const auto* ready = std::get_if<PageSlot::Ready>(&state);
  // Neither failed nor ready: the page is still on its way, the one state that answers false
  // without looking at a picture.
  if (!ready) return false;
  const std::optional<PicturePlace> place = picture_place(ready->page, view);
  // Tiled pages count as loaded as soon as they are ready; their tiles are not looked at one by
  // one.
  if (!place || !ready->page.tiles.empty()) return true;
  // The request must match the one the drawing makes in size, filter and scale, or it would ask
  // about a different picture.
  return fw::image_loaded(
      window, app, fw::ImageSource{fw::ImageSource::Kind::File, ready->page.file.string()},
      page_drawn_image(place->width, place->height, filter_color_matrix(settings.filter), window.scale_factor()));
}

void ask_page_pictures(const Reader& reader, const PageSlotView& view_in,
                       const ReaderSettings& settings, fw::Window& window, fw::App& app,
                       std::vector<std::shared_ptr<const void>>& held, float tile_scale) {
  if (!reader.open || !reader.open->page_list) return;
  const PageList& list = *reader.open->page_list;
  if (view_in.index >= list.slots.size()) return;
  const auto* ready = std::get_if<PageSlot::Ready>(&list.slots[view_in.index].state);
  if (!ready) return;
  PageSlotView view = view_in;
  // Clamped as in render_page_loading, so a slot without size leads to the same placement in both.
  view.width = std::max(1.0f, view.width);
  view.height = std::max(1.0f, view.height);
  const DecodedPage& page = ready->page;
  const std::optional<PicturePlace> place = picture_place(page, view);
  if (!place) return;
  const std::optional<fw::ColorMatrix> matrix = filter_color_matrix(settings.filter);
  const auto ask = [&](const std::filesystem::path& file, float width, float height) {
    auto picture = fw::use_image(window, app, fw::ImageSource{fw::ImageSource::Kind::File, file.string()},
                                 page_drawn_image(width, height, matrix, window.scale_factor()));
    // Pictures still loading or failed are passed over. Failures are not reported from here; the
    // loader does that once the page is drawn.
    if (picture && *picture) held.push_back(**picture);
  };
  if (page.tiles.empty()) {
    if (tile_scale >= 1.0f) ask(page.file, place->width, place->height);
    return;
  }
  // The page's size is that of its trimmed part, so dividing by the trimmed fraction gives the
  // file's full height: 1600 rows at a fraction of 0.8 make 2000. The tiny lower limit keeps the
  // division from being by zero.
  const float source_height =
      std::max(1.0f, page.size[1] / std::max(page.trim[3] - page.trim[1], 1e-6f));
  const auto rows = static_cast<std::uint32_t>(std::max(1.0f, std::round(source_height)));
  const std::vector<TileSpan> spans = page_tile_spans(rows, page.tiles.size(), place->height);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TileSpan& span = spans[i];
    // Spans count from the top of the whole picture, the band from the top of the slot. With a
    // height of 2000 and y0 at 0.1, a tile at 1000 lies at row 800 of the slot.
    const float top = span.top - place->height * place->y0;  // in the slot's rows
    const bool inside =
        !view.band || (top + span.height >= view.band->top && top <= view.band->bottom);
    // A stand-in waits for no cut: it would hold a loader while the tile is written.
    if (inside && span.height > 0 && (tile_scale >= 1.0f || !tile_being_cut(page.tiles[i]))) {
      // Both sides shrink alike, so a tile of 800 by 1000 at a scale of 0.25 is asked for at 200
      // by 250. At a scale of 1 the request equals the drawn one.
      ask(page.tiles[i], place->width * tile_scale, span.height * tile_scale);
    }
  }
}

// Gives an empty element when no list is open or the index is past its end. Otherwise the slot's
// state picks the result, and each of them takes up the slot's width and height, so pages around
// it stay put.
fw::AnyElement render_page_loading(Reader& reader, const fw::WeakEntity<Reader>& self,
                                   const PageSlotView& view_in, const ReaderSettings& settings,
                                   fw::App& app) {
  if (!reader.open || !reader.open->page_list) return {};
  const PageList& list = *reader.open->page_list;
  if (view_in.index >= list.slots.size()) return {};
  PageSlotView view = view_in;
  view.width = std::max(1.0f, view.width);
  view.height = std::max(1.0f, view.height);
  const SlotColors colors = slot_colors(app);
  const PageSlot& slot = list.slots[view.index];

  if (const auto* failed = std::get_if<PageSlot::Failed>(&slot.state)) {
    return failed_placeholder(reader, self, view, failed->text, colors);
  }
  const auto* ready = std::get_if<PageSlot::Ready>(&slot.state);
  if (!ready) return loading_placeholder(view, colors);

  const DecodedPage& page = ready->page;
  const std::optional<PicturePlace> place = picture_place(page, view);
  // A crop without width or height would draw an unbounded picture: show the slot's box.
  if (!place) return fw::AnyElement(fw::div().w(fw::px(view.width)).h(fw::px(view.height)));
  const float W = place->width;
  const float H = place->height;
  const float c0x = place->x0;
  const float c0y = place->y0;
  // Exact comparison works here because a full trim and a full visible part give exactly 0 and 1.
  // A crop that is off by the least amount just takes the clipped path below.
  const bool whole = c0x == 0 && c0y == 0 && place->x1 == 1 && place->y1 == 1;
  // Must be worked out as in ask_page_pictures, or the two would divide the page into different
  // spans and request tiles at different sizes.
  const float source_height =
      std::max(1.0f, page.size[1] / std::max(page.trim[3] - page.trim[1], 1e-6f));

  PageImage image{.reader = self,
                  .index = view.index,
                  .file = page.file,
                  .id = fw::ElementId("page-image", view.index),
                  .width = W,
                  .height = H,
                  .matrix = filter_color_matrix(settings.filter),
                  .placeholder_color = colors.text,
                  .ask = view.picture};
  // The band is given in the slot's rows; the picture starts H × c0.y above them.
  std::optional<TileBand> band = view.band;
  if (band) {
    // The tiles are laid out in the whole picture, so the band moves to them. With H at 2000 and
    // c0y at 0.1, a band from 0 to 900 becomes 200 to 1100.
    band->top += H * c0y;
    band->bottom += H * c0y;
  }
  // Sized for the whole picture, which is larger than the slot whenever part of it is cropped. It
  // must not shrink to fit, or the crop would no longer line up.
  auto box = fw::div().flex_none().flex().flex_col().w(fw::px(W)).h(fw::px(H));
  box.child(picture_box_contents(image, page, H, source_height, band));
  if (view.shown) {
    // Named in place: the setters return the same box.
    static_cast<void>(std::move(box)
                          .role(fw::accessibility::Role::Image)
                          .accessible_name("Page " + std::to_string(view.index + 1)));
  }
  // Uncropped, the picture's box is exactly as large as the slot and needs no clipping.
  if (whole) return fw::AnyElement(std::move(box).id(fw::ElementId("page-picture", view.index)));
  // A window of the slot's size hides the overflow while the picture is shifted up and left behind
  // it. With W at 1000 and c0x at 0.5 the left offset is -500, which brings the crop's corner to
  // the slot's corner.
  return fw::AnyElement(fw::div()
                            .id(fw::ElementId("page-clip", view.index))
                            .relative()
                            .overflow_hidden()
                            .w(fw::px(view.width))
                            .h(fw::px(view.height))
                            .flex_none()
                            .child(std::move(box)
                                       .id(fw::ElementId("page-picture", view.index))
                                       .absolute()
                                       .left(fw::px(-W * c0x))
                                       .top(fw::px(-H * c0y))));
}

}  // namespace velpra::ui::reader
