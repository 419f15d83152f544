/*
 * Checks the scheme test on its own, then renders three markdown links and clicks each one,
 * watching two outlets: the bus event that carries links opened with the app, and the window's own
 * list of opened addresses.
 */
#include "app/notify/content_links.h"

#include <gtest/gtest.h>

#include "ui-library/components/markdown/testing/markdown_window.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/links.h"

namespace velpra::ui::notify {
namespace {

TEST(ContentLinks, AppLinksOpenInTheAppWebLinksOutsideOthersNowhere) {
  for (const char* url : {"velpra://app/updates", "VELPRA:x", "velpra:"}) EXPECT_TRUE(is_app_link(url)) << url;
  // A prefix without its colon fails, and so does a leading space, since the text is not trimmed
  // first.
  for (const char* url : {"velpr", "https://velpra.app", " velpra://app"}) EXPECT_FALSE(is_app_link(url)) << url;

  vorl::components::testing::MarkdownWindow m(
      "[updates](velpra://app/updates)\n\n[web](https://example.org/)\n\n[file](file:///etc/passwd)");
  m.handler = &open_content_link;
  std::vector<std::string> handed;
  auto listening = m.t.update([&](fw::App& app) {
    return vorl::use::subscribe<vorl::use::OpenedUrls>(
        [&](const auto&, const vorl::use::OpenedUrls& opened, fw::App&) {
          handed.insert(handed.end(), opened.urls.begin(), opened.urls.end());
        },
        app);
  });
  auto& w = *m.win;
  w.refresh();
  const auto lines = m.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) w.click(line.center());
  EXPECT_EQ(handed, std::vector<std::string>{"velpra://app/updates"});
  // The file link turns up in neither list, so it was dropped and not passed on.
  EXPECT_EQ(m.opened, std::vector<std::string>{"https://example.org/"});
}

}  // namespace
}  // namespace velpra::ui::notify
