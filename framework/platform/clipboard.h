#pragma once
// The system clipboard as the code above the platform uses it: it writes one plain-text entry (or
// one PNG), and reads the text or the first picture entry. The real one is Qt's
// (platform/qt/qt_clipboard.h); tests keep what is written.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw::platform {

// A picture on the clipboard: its format ("png", "jpeg", "gif", "webp", "bmp"), its bytes as
// they are, and an identifier that is equal for equal bytes.
struct ClipboardImage {
  std::string format;
  std::vector<std::uint8_t> bytes;
  std::uint64_t id = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the clipboard's content with `text`. Reports nothing. UI thread.
  virtual void write_text(std::string_view text) = 0;

  // Replaces the clipboard's content with one PNG entry holding `png` as it is (never
  // re-encoded). A clipboard that cannot hold pictures leaves its content. UI thread.
  virtual void write_png(std::span<const std::uint8_t> png) { static_cast<void>(png); }

  // The clipboard's plain text; none when it holds no text. UI thread.
  virtual std::optional<std::string> read_text() { return std::nullopt; }
  // The clipboard's first picture entry; none when it holds no picture. UI thread.
  virtual std::optional<ClipboardImage> read_image() { return std::nullopt; }
  // Neither text nor a picture.
  bool is_empty() { return !read_text() && !read_image(); }
};

}  // namespace fw::platform
