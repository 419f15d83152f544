#include "ui-library/components/files/preview.h"

#include <array>
#include <utility>

#include "base/text/utf8.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/files/explorer/file_icons.h"

namespace vorl::components {

namespace {

template <std::size_t N>
bool one_of(const std::optional<std::string>& ext, const std::array<std::string_view, N>& set) {
  if (!ext) return false;
  for (auto e : set) {
    if (e == *ext) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 10> kImages = {"png", "jpg", "jpeg", "gif", "webp",
                                                      "svg", "bmp", "ico",  "tif", "tiff"};

constexpr std::array<std::string_view, 33> kNoPreview = {
    "gz",   "7z",   "so",   "pdf",  "zip",  "tar",  "rar",  "mp3",  "wav",  "ogg",   "mp4",
    "mov",  "mkv",  "ttf",  "otf",  "doc",  "xls",  "ppt",  "exe",  "dll",  "bin",   "psd",
    "flac", "webm", "woff", "docx", "xlsx", "pptx", "wasm", "avif", "heic", "woff2", "dylib"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kMime = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"avif", "image/avif"},
    {"pdf", "application/pdf"},
    {"json", "application/json"},
    {"zip", "application/zip"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
}};

std::string_view last_component(std::string_view name) {
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

bool is_image_name(std::string_view name) {
  return one_of(icon_extension(last_component(name)), kImages);
}

PreviewKind preview_kind(const DirEntry& entry) {
  if (entry.kind == EntryKind::Dir) return PreviewKind::Other;
  if (is_image_name(entry.name)) return PreviewKind::Image;
  if (one_of(icon_extension(last_component(entry.name)), kNoPreview)) return PreviewKind::Other;
  return PreviewKind::Text;
}

std::optional<std::string_view> mime_type_for_name(std::string_view name) {
  auto ext = icon_extension(last_component(name));
  if (!ext) return std::nullopt;
  for (const auto& [e, mime] : kMime) {
    if (e == *ext) return mime;
  }
  return std::nullopt;
}

std::optional<std::string> decode_preview_text(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  if (auto error = velpra::text::check_utf8(bytes)) {
    if (error->error_length) return std::nullopt;
    bytes = bytes.substr(0, error->valid_up_to);  // cut inside the last character
  }
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

fw::Task<std::optional<std::string>> load_preview_text(FsTask<std::string> read) {
  auto bytes = co_await std::move(read);
  if (!bytes) co_return std::nullopt;
  co_return decode_preview_text(*bytes);
}

std::optional<std::string_view> TextPreviewLines::next() {
  if (remaining_ == 0 || pos_ >= text_.size()) return std::nullopt;
  --remaining_;
  auto end = text_.find('\n', pos_);
  std::string_view line = text_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// At least 16 px high, so that an empty line keeps its place.
std::optional<fw::AnyElement> render_text_preview_lines(TextPreviewLines& lines) {
  const auto line = lines.next();
  if (!line) return std::nullopt;
  return fw::AnyElement(
      fw::div().min_h(fw::px(16)).child(fw::AnyElement(fw::text(std::string(*line)))));
}

}  // namespace vorl::components
