/*
 * Turns a directory entry into something to look at: a decoded picture, a few lines of tiny text
 * or an icon. The tile function picks one of the three from the thumbnail it is given and hands
 * pictures to the image function, which fills its parent by absolute placement and so needs a
 * positioned, sized parent. The same icon helper serves a tile without a picture or text and a
 * picture that fails to load. No state is kept here between calls.
 */
#include "ui-library/components/files/file_image.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/image.h"
#include "ui-library/components/image_loader.h"

namespace vorl::components {

namespace {

fw::AnyElement file_placeholder_icon(const ImagePlaceholderIcon& icon, float size, fw::Window& window,
                                fw::App& app) {
  return Icon(icon.name).size(size).color(icon.color).render(window, app);
}

}  // namespace

fw::AnyElement render_image_element(const ImagePlaceholderIcon& icon, float icon_size,
                                    const std::shared_ptr<FileSystem>& provider,
                                    const DirEntry& entry, float width, float height,
                                    fw::ObjectFit fit) {
  // Size and modification time travel with the path, so a file that has changed is described by a
  // different source than before.
  FileSystemFile file{provider, entry.path, entry.size, entry.modified_ns};
  return fw::AnyElement(
      image_element_sized(std::move(file), width, height)
          .object_fit(fit)
          .absolute()
          .top(fw::px(0))
          .left(fw::px(0))
          .size_full()
          .failure([icon, icon_size](fw::Window& w, fw::App& a) {
            // Runs after this function has returned, if the picture fails, which is why the icon
            // and its size are captured by value.
            return fw::AnyElement(fw::div().size_full().flex().items_center().justify_center().child(
                file_placeholder_icon(icon, icon_size, w, a)));
          }));
}

fw::AnyElement render_image_preview(const FileThumbnail& thumbnail, float width, float height,
                                    bool show_text, ThumbnailCorners corners, fw::Window& window,
                                    fw::App& app) {
  fw::Div tile = fw::div()
                     .relative()
                     .flex_none()
                     .w(fw::px(width))
                     .h(fw::px(height))
                     .flex()
                     .items_center()
                     .justify_center()
                     .overflow_hidden()
                     .bg(thumbnail.background);
  // Small gives a radius of 6 and Normal 8; Square leaves the corners alone, for a tile inside a
  // parent that rounds and clips.
  if (corners != ThumbnailCorners::Square) tile.rounded(corners == ThumbnailCorners::Small ? 6 : 8);
  // The picture is tested first, so an entry marked as one never falls through to text, even if
  // text is set.
  if (thumbnail.is_image) {
    return fw::AnyElement(std::move(tile).child(render_image_element(
        thumbnail.image_placeholder, thumbnail.image_placeholder_size, thumbnail.provider,
        thumbnail.entry, width, height, fw::ObjectFit::Cover)));
  }
  if (show_text && thumbnail.text) {
    fw::Div lines = fw::div()
                        .size_full()
                        .flex()
                        .flex_col()
                        .p(fw::rems(0.5f))
                        .overflow_hidden()
                        .font_family(thumbnail.font_family)
                        .text_size(fw::px(7))
                        .line_height({fw::LineHeight::Unit::Px, 9})
                        .text_color(thumbnail.text_color);
    // Pieces split at line feeds, empty ones included, as many as the tile's height holds.
    const auto rows = static_cast<std::size_t>(std::max(0.0f, std::floor(height / 9)));
    // A view into the thumbnail's shared string, which stays alive through the loop. At 9 px a
    // row, a height of 118.5 gives 13 rows.
    std::string_view rest = *thumbnail.text;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t feed = rest.find('\n');
      // On the last piece feed is npos and substr takes all that is left. The piece is copied, so
      // the element does not depend on the view.
      lines.child(fw::AnyElement(fw::div().h(fw::px(9)).flex_none().whitespace_nowrap().child(
          fw::AnyElement(fw::text(std::string(rest.substr(0, feed)))))));
      // "a\n\nb" gives the rows "a", "" and "b", and a text that ends in a line feed gets an empty
      // last row if there is space.
      if (feed == std::string_view::npos) break;
      rest.remove_prefix(feed + 1);
    }
    return fw::AnyElement(std::move(tile).child(fw::AnyElement(std::move(lines))));
  }
  return fw::AnyElement(
      std::move(tile).child(file_placeholder_icon(thumbnail.icon, thumbnail.icon_size, window, app)));
}

}  // namespace vorl::components
