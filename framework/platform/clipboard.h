#pragma once
// The system clipboard as the code above the platform writes it: one plain-text entry. The real
// one is Qt's (platform/qt/qt_clipboard.h); tests keep what is written.

#include <cstdint>
#include <span>
#include <string_view>

namespace fw::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the clipboard's content with `text`. Reports nothing. UI thread.
  virtual void write_text(std::string_view text) = 0;

  // Replaces the clipboard's content with one PNG entry holding `png` as it is (never
  // re-encoded). A clipboard that cannot hold pictures leaves its content. UI thread.
  virtual void write_png(std::span<const std::uint8_t> png) { static_cast<void>(png); }
};

}  // namespace fw::platform
