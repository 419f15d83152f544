#pragma once
// The system clipboard as the code above the platform uses it: it writes one plain-text or PNG
// entry, and reads the text or the first image entry. The real one is Qt's
// (platform/qt/qt_clipboard.h); tests use testing/fake_clipboard.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw::platform {

// An image entry as it lies on the clipboard.
struct ClipboardImage {
  std::string format;               // the MIME subtype: "png", "jpeg"…
  std::vector<std::uint8_t> bytes;  // as they are, never re-encoded
  std::uint64_t id = 0;             // the same for the same format and bytes
  friend bool operator==(const ClipboardImage&, const ClipboardImage&) = default;
};

// The entry with its id.
ClipboardImage clipboard_image(std::string format, std::vector<std::uint8_t> bytes);

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the clipboard's content with `text`. Reports nothing. UI thread.
  virtual void write_text(std::string_view text) = 0;

  // Replaces the clipboard's content with one PNG entry holding `png` as it is (never
  // re-encoded). A clipboard that cannot hold pictures leaves its content. UI thread.
  virtual void write_png(std::span<const std::uint8_t> png) { static_cast<void>(png); }

  // The clipboard's text; none when it holds none (an empty clipboard holds neither a text nor
  // an image). UI thread.
  virtual std::optional<std::string> read_text() { return std::nullopt; }

  // The first image entry; none when it holds no picture. UI thread.
  virtual std::optional<ClipboardImage> read_image() { return std::nullopt; }

  // Neither text nor a picture.
  bool is_empty() { return !read_text() && !read_image(); }
};

}  // namespace fw::platform
