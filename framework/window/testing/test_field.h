/*
 * Stores text as UTF-16, so ranges index it directly, and converts to and from UTF-8 where strings
 * enter or leave. Both replace methods choose their target in the same way and move the selection
 * to fit the inserted text. They differ in the marked range: one clears it, the other sets it over
 * the new text, where the next replacement without a range lands.
 */
#pragma once
// A text field's model for tests of the text-input protocol: UTF-16 text, a selection and a
// marked (composing) range, and 8 px per code unit for the candidate window's position.

#include <algorithm>
#include <optional>
#include <string>

#include "framework/window/input_handler.h"

namespace fw::testing {

// A field's text as UTF-16, with a selection and a marked (composing) range.
struct TestField : InputHandler {
  std::u16string text;
  Utf16Range selection;
  std::optional<Utf16Range> marked;
  Bounds bounds;

  static std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
      auto c = static_cast<unsigned char>(s[i]);
      char32_t cp;
      // The lead byte alone decides how many bytes are read, so the input must be well-formed
      // UTF-8.
      int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
      for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      i += static_cast<std::size_t>(n);
      // Beyond 16 bits a character takes two units: U+1F600 less 0x10000 is 0xF600, giving 0xD83D
      // and 0xDE00.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        out += static_cast<char16_t>(cp);
      }
    }
    return out;
  }
  static std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {  // the test texts have no surrogates
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  std::optional<Utf16Selection> selected_text_range(bool) override {
    return Utf16Selection{selection, false};
  }
  std::optional<Utf16Range> marked_text_range() override { return marked; }
  std::optional<std::string> text_for_range(Utf16Range r,
                                            std::optional<Utf16Range>& adjusted) override {
    // The end is clipped before the start, so start <= end <= size holds for substr. In a text of
    // 5 units, 7..9 becomes 5..5 and yields an empty string.
    r.end = std::min(r.end, text.size());
    r.start = std::min(r.start, r.end);
    adjusted = r;
    return utf8(text.substr(r.start, r.end - r.start));
  }
  void replace_text_in_range(std::optional<Utf16Range> range, const std::string& s) override {
    // An explicit range wins, then the composing text, then the selection, so a commit without a
    // range replaces the composition.
    Utf16Range r = range ? *range : marked ? *marked : selection;
    auto inserted = utf16(s);
    text.replace(r.start, r.size(), inserted);
    selection = {r.start + inserted.size(), r.start + inserted.size()};
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, const std::string& s,
                                      std::optional<Utf16Range> sel) override {
    Utf16Range r = range ? *range : marked ? *marked : selection;
    auto inserted = utf16(s);
    text.replace(r.start, r.size(), inserted);
    // Set even when the inserted text is empty: the mark is then an empty range, not none.
    marked = Utf16Range{r.start, r.start + inserted.size()};
    if (sel) {
      // `sel` counts from the start of the inserted text: 1..2 inserted at 3 selects 4..5.
      selection = {r.start + sel->start, r.start + sel->end};
    } else {
      selection = {r.start + inserted.size(), r.start + inserted.size()};
    }
  }
  void unmark_text() override { marked.reset(); }
  std::optional<Bounds> bounds_for_range(Utf16Range r) override {
    return Bounds{{bounds.origin.x + 8.0f * static_cast<float>(r.start), bounds.origin.y},
                  {8.0f * static_cast<float>(r.size()), bounds.size.height}};
  }
};

}  // namespace fw::testing
