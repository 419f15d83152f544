#pragma once
// The file browser's pictures: the image of a file decoded at the size it is drawn, read through
// the browser's file system (with the file's icon in its place while it cannot be shown), and the
// thumbnail tile of a file: its picture cropped to fill, a few lines of its text, or its icon.
// Built every frame; UI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/style/style.h"
#include "framework/element/element.h"
#include "framework/scene/scene.h"
#include "framework/window/window.h"
#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components {

// An icon drawn in place of a picture.
struct ImagePlaceholderIcon {
  std::string name;
  fw::Hsla color;
};

// The picture of `entry` read through `provider` and decoded at `width` × `height`, drawn with
// `fit`, absolutely placed over its whole parent. While it loads nothing shows; when it cannot be
// shown (unreadable, undecodable, over 64 MiB) the icon at `icon_size` (at least 1) does.
fw::AnyElement render_image_element(const ImagePlaceholderIcon& icon, float icon_size,
                                    const std::shared_ptr<FileSystem>& provider,
                                    const DirEntry& entry, float width, float height,
                                    fw::ObjectFit fit);

enum class ThumbnailCorners : std::uint8_t { Normal, Small, Square };

// What a thumbnail shows of one entry.
struct FileThumbnail {
  bool is_image = false;  // the browser counts the entry as a picture
  ImagePlaceholderIcon image_placeholder;
  float image_placeholder_size = 24;
  std::shared_ptr<FileSystem> provider;
  DirEntry entry;
  std::shared_ptr<const std::string> text;  // the file's text, when loaded
  std::string font_family;
  fw::Hsla text_color;
  fw::Hsla background;
  ImagePlaceholderIcon icon;  // for what is neither a picture nor a text
  float icon_size = 24;
};

// A `width` × `height` tile that neither grows nor shrinks, filled with the background: the
// picture cropped to fill it; else, with `show_text`, the text's first floor(height / 9) lines at
// 7 px; else the icon.
fw::AnyElement render_image_preview(const FileThumbnail& thumbnail, float width, float height,
                                    bool show_text, ThumbnailCorners corners, fw::Window& window,
                                    fw::App& app);

}  // namespace vorl::components
