#pragma once
// Small pure helpers of the file preview: what kind of preview an entry can have, the MIME type of
// a name, how file bytes become preview text and how that text becomes lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/element/element.h"
#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components {

enum class PreviewKind : std::uint8_t { Image = 0, Text = 1, Other = 2 };

// Folders have none; images by name; archives, media, fonts, documents and binaries by their
// extension have none; everything else is offered as text.
PreviewKind preview_kind(const DirEntry& entry);

// True for png, jpg, jpeg, gif, webp, svg, bmp, ico, tif and tiff.
bool is_image_name(std::string_view name);

// The MIME type by extension, from a fixed table; none for others.
std::optional<std::string_view> mime_type_for_name(std::string_view name);

// Preview text of a file's first bytes: none when a byte is 0 or a sequence inside is not UTF-8;
// a character cut at the end is dropped; CRLF becomes LF and a tab four spaces.
std::optional<std::string> decode_preview_text(std::string_view bytes);

// The preview text of a file read: none when the read failed or the bytes are not text.
fw::Task<std::optional<std::string>> load_preview_text(FsTask<std::string> read);

// Steps through a text's lines (pieces between line feeds, a CR before the LF dropped, no empty
// line after a final LF), at most `remaining` of them. Holds a view of the text.
class TextPreviewLines {
 public:
  TextPreviewLines(std::size_t remaining, std::string_view text)
      : remaining_(remaining), text_(text) {}
  // The next line, or none at the end.
  std::optional<std::string_view> next();

 private:
  std::size_t remaining_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The number of lines the preview draws.
inline constexpr std::size_t kPreviewLineLimit = 400;

// The next row of a text preview, holding the next line as one text; none once `lines` ends.
std::optional<fw::AnyElement> render_text_preview_lines(TextPreviewLines& lines);

}  // namespace vorl::components
