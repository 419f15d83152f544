#pragma once
// Text elements: a string set in the inherited text style, and a string with highlight runs
// (byte ranges with their own colour, background, weight, style, underline, strikethrough).
// Layout measures them through the window's text measurer: as narrow as the longest word
// (min-content), unwrapped (max-content), or wrapped at the width given; no-wrap text keeps one
// line per paragraph.

#include <memory>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/scene/scene.h"
#include "framework/text/text_measurer.h"

namespace fw {

class Text final : public Element {
 public:
  explicit Text(std::string text, std::vector<HighlightRun> runs = {})
      : text_(std::move(text)), runs_(std::move(runs)) {}

  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

  const std::string& text() const { return text_; }
  bool drops_anywhere() const override { return true; }


 private:
  std::string text_;
  std::vector<HighlightRun> runs_;
  TextStyle style_;  // the inherited style at layout time
};

inline Text text(std::string s) { return Text(std::move(s)); }

// A text with highlight runs; runs that overlap or reach past the text are cut to fit.
Text styled_text(std::string s, std::vector<HighlightRun> runs);

}  // namespace fw
