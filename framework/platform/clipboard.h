#pragma once
// The system clipboard as the code above the platform writes it: one plain-text entry. The real
// one is Qt's (platform/qt/qt_clipboard.h); tests keep what is written.

#include <string_view>

namespace fw::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the clipboard's content with `text`. Reports nothing. UI thread.
  virtual void write_text(std::string_view text) = 0;
};

}  // namespace fw::platform
