#pragma once
// A clipboard for tests: it keeps every write in order and holds the last one as its content, as
// the system clipboard would; reads answer from the content (header only). A test puts something
// on it by writing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform/clipboard.h"

namespace fw::testing {

class FakeClipboard final : public platform::Clipboard {
 public:
  struct Entry {
    enum class Kind : std::uint8_t { Text, Png, Empty };
    Kind kind = Kind::Text;
    std::string text;               // Text
    std::vector<std::uint8_t> png;  // Png
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  void write_text(std::string_view text) override {
    writes_.push_back({Entry::Kind::Text, std::string(text), {}});
  }
  void write_png(std::span<const std::uint8_t> png) override {
    writes_.push_back({Entry::Kind::Png, {}, {png.begin(), png.end()}});
  }

  std::optional<std::string> read_text() override { return text(); }
  std::optional<platform::ClipboardImage> read_image() override {
    auto c = content();
    if (!c || c->kind != Entry::Kind::Png) return std::nullopt;
    return platform::clipboard_image("png", c->png);
  }
  // Empties the clipboard, as another program could.
  void clear() { writes_.push_back({Entry::Kind::Empty, {}, {}}); }

  // Every write, oldest first.
  const std::vector<Entry>& writes() const { return writes_; }
  // The content: the last write, if any and not emptied.
  std::optional<Entry> content() const {
    if (writes_.empty() || writes_.back().kind == Entry::Kind::Empty) return std::nullopt;
    return writes_.back();
  }
  // The content's text when it is a text.
  std::optional<std::string> text() const {
    auto c = content();
    if (!c || c->kind != Entry::Kind::Text) return std::nullopt;
    return c->text;
  }

 private:
  std::vector<Entry> writes_;
};

}  // namespace fw::testing
