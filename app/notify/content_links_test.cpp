#include "app/notify/content_links.h"

#include <gtest/gtest.h>

#include "ui-library/components/markdown/testing/markdown_window.h"
#include "ui-library/router/deep_links.h"

namespace velpra::ui::notify {
namespace {

// A router stand-in that takes every link it is offered and remembers it.
class RecordingTarget final : public vorl::router::DeepLinkTarget {
 public:
  bool is_alive(fw::App&) override { return true; }
  std::optional<vorl::router::WindowId> window(fw::App&) override { return std::nullopt; }
  std::optional<vorl::router::DeepLinkResolution> resolve(std::string_view url,
                                                          fw::App&) override {
    offered.emplace_back(url);
    return vorl::router::DeepLinkResolution{.location = vorl::router::parse_path_location("/updates")};
  }
  bool navigate(vorl::router::DeepLinkMode, const vorl::router::Location& at, fw::App&) override {
    shown.push_back(vorl::router::fmt_location(at));
    return true;
  }
  std::vector<std::string> offered, shown;
};

TEST(ContentLinks, AppLinksOpenInTheAppWebLinksOutsideOthersNowhere) {
  for (const char* url : {"velpra://app/updates", "VELPRA:x", "velpra:"}) EXPECT_TRUE(is_app_link(url)) << url;
  for (const char* url : {"velpr", "https://velpra.app", " velpra://app"}) EXPECT_FALSE(is_app_link(url)) << url;

  vorl::components::testing::MarkdownWindow m(
      "[updates](velpra://app/updates)\n\n[web](https://example.org/)\n\n[file](file:///etc/passwd)");
  m.handler = &open_content_link;
  auto target = std::make_shared<RecordingTarget>();
  m.t.update([&](fw::App& app) { vorl::router::register_deep_link_target(target, app); });
  auto& w = *m.win;
  w.refresh();
  const auto lines = m.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) w.click(line.center());
  EXPECT_EQ(target->offered, std::vector<std::string>{"velpra://app/updates"});
  EXPECT_EQ(target->shown, std::vector<std::string>{"/updates"});
  EXPECT_EQ(m.opened, std::vector<std::string>{"https://example.org/"});
}

}  // namespace
}  // namespace velpra::ui::notify
