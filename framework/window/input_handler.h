#pragma once
// The platform text-input protocol: how typed text and input-method compositions (preedit, then
// commit) reach a text field. Every range is in UTF-16 code units over the field's text, as the
// platform counts them. While its handle is focused, a field registers its handler every frame
// (`Window::handle_input`).

#include <cstddef>
#include <optional>
#include <string>

#include "framework/geometry/geometry.h"

namespace fw {

struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t size() const { return end > start ? end - start : 0; }
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

struct Utf16Selection {
  Utf16Range range;
  bool reversed = false;  // the caret is at the start
  friend bool operator==(const Utf16Selection&, const Utf16Selection&) = default;
};

class InputHandler {
 public:
  virtual ~InputHandler() = default;

  virtual std::optional<Utf16Selection> selected_text_range(bool ignore_disabled) = 0;
  // The text being composed, if any.
  virtual std::optional<Utf16Range> marked_text_range() = 0;
  // The UTF-8 text of `range` (an end past the text is clamped; `adjusted` tells the range used).
  virtual std::optional<std::string> text_for_range(Utf16Range range,
                                                    std::optional<Utf16Range>& adjusted) = 0;
  // Replaces `range`, else the marked text, else the selection, with `text`; clears the mark.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, const std::string& text) = 0;
  // Like replace_text_in_range, then marks the inserted text as being composed; the new selection
  // is relative to the inserted text.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                              const std::string& text,
                                              std::optional<Utf16Range> new_selected_range) = 0;
  virtual void unmark_text() = 0;
  // Where `range` is drawn (window coordinates), for the candidate window.
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
  virtual std::optional<std::size_t> character_index_for_point(Point point) {
    (void)point;
    return std::nullopt;
  }
  // A typed character no binding consumed.
  virtual void insert_text(const std::string& text) { replace_text_in_range(std::nullopt, text); }
  // Whether the text is hidden (a password): no prediction, no history.
  virtual bool is_secret() { return false; }
};

}  // namespace fw
