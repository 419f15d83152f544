#pragma once
// `FilePreview`: one entry of a file system drawn as a tile, a card, a row or a pane that fills its
// parent. The pane shows a picture decoded at the drawn size, the first lines of a text file, or
// the entry's icon with its name and kind line; the card shows the same in a thumbnail. Contents
// are read through the file system it is given (at most 16 KiB of a text, pictures up to 64 MiB),
// so a FIFO or device file is never opened. Loaded texts are shared app-wide under (file system,
// path, size, modified time) and the 48 most recently shown are kept. Built every frame; UI thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components {

enum class FilePreviewLayout : std::uint8_t { Tile = 0, Card = 1, Row = 2, Pane = 3 };
enum class PreviewSize : std::uint8_t {
  ExtraSmall = 0,
  Small = 1,
  Medium = 2,
  Large = 3,
  ExtraLarge = 4
};

// Px measures of a size step.
struct PreviewDimensions {
  float icon = 24, row_thumbnail = 32, card_width = 160, tile_edge = 64;
  friend bool operator==(const PreviewDimensions&, const PreviewDimensions&) = default;
};
PreviewDimensions preview_dimensions(PreviewSize size);

// The line under the name: "Folder"; else the extension in upper case, " · " and the size text; a
// name without an extension (no dot, or only a leading one) the size text alone.
std::string preview_kind_line(const DirEntry& entry);

// At most this many bytes of a file are read for its text.
inline constexpr std::uint64_t kTextPreviewBytes = 16384;
// How many recently shown texts stay loaded.
inline constexpr std::size_t kRecentTextPreviews = 48;

using FilePreviewClick = std::function<void(const fw::ClickEvent&, fw::Window&, fw::App&)>;

struct FilePreview {
  DirEntry entry;
  fw::ElementId id = "file-preview";
  std::shared_ptr<FileSystem> fs;  // null: the app's file system
  std::shared_ptr<const FilePreviewClick> on_click;
  fw::Size preview_size{224, 168};  // what the pane decodes a picture at
  bool selected = false;
  std::optional<bool> plain_icons;  // unset: the app's `PlainFileIcons`, else coloured
  FilePreviewLayout layout = FilePreviewLayout::Pane;
  PreviewSize size = PreviewSize::Medium;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The text of `entry` for a preview: none while it loads or when the file gives no text. Starts
// the read on first ask; puts the entry first in the recent list, dropping the text of what falls
// off it. The window draws again when the read ends.
std::optional<std::shared_ptr<const std::string>> use_text_preview(
    const std::shared_ptr<FileSystem>& fs, const DirEntry& entry, fw::Window& window, fw::App& app);

// The recent list's paths, most recent first (for tests).
std::vector<std::filesystem::path> recent_text_preview_paths(fw::App& app);

}  // namespace vorl::components
