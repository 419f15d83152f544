/*
 * Runs the title-bar layout parser over a table of texts and compares each result with the
 * expected layout.
 */
#include "framework/window/platform_window.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(WindowButtonLayout, ReadsTheDesktopsText) {
  using B = WindowButton;
  // No layout and an empty layout are different results: ":" gives a layout without buttons, ""
  // gives none.
  struct Case {
    const char* text;
    std::optional<WindowButtonLayout> layout;
  } cases[] = {
      {"appmenu:minimize,maximize,close", WindowButtonLayout{{}, {B::Minimize, B::Maximize, B::Close}}},
      {"close,minimize:", WindowButtonLayout{{B::Close, B::Minimize}, {}}},
      {"menu,spacer:close", WindowButtonLayout{{}, {B::Close}}},
      {":", WindowButtonLayout{}},
      {"minimize,maximize,close", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_window_button_layout(c.text), c.layout) << c.text;
}

}  // namespace
}  // namespace fw
