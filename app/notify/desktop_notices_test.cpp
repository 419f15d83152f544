// The notifications of new chapters as the desktop's notification server gets them, over a private
// session bus with a fake server, and the click that comes back.
#include <gtest/gtest.h>

#include <thread>

#include "app/notify/chapter_notices.h"
#include "framework/app/test_app.h"
#include "framework/platform/qt/dbus_notifications.h"
#include "framework/platform/qt/testing/fake_notification_server.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/links.h"
#include "ui-library/use/notification.h"

namespace velpra::ui::notify {
namespace {

using namespace std::chrono_literals;

TEST(DesktopNotices, ReachTheServerAsVelpraAndAClickOpensTheLink) {
  fw::testing::offscreen_platform();
  fw::testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  fw::testing::FakeNotificationServer server(bus.address(), {"actions", "body", "body-markup"});
  ASSERT_TRUE(server.registered());
  vorl::use::set_notification_service(fw::platform::make_dbus_notifications(bus.address()));
  vorl::testing::LogCapture log;
  fw::TestApp t;
  auto links = t.update([](fw::App& app) { return vorl::use::opened_urls_list(app); });
  auto responses = t.update([](fw::App& app) { return vorl::use::notification_responses_list(app); });
  t.run_until_parked();
  const auto links_before = links.get_untracked(t.app()).size();

  const std::vector<ChapterNotification> notices{
      {"Tom & Jerry", "Chapter <b>1</b> & more", "velpra://app/read?source=s&manga=a&chapter=1"},
      {"Second", "Chapter 2", "velpra://app/read?source=s&manga=b&chapter=2"},
      {"Third", "Chapter 3", "velpra://app/updates"},
  };
  server.fail_next_notify("the server is full");
  EXPECT_EQ(show_notifications(notices, "/data/notification-icon.png"), 2u);
  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 2u) << "the refused one is logged and the next still shown";
  EXPECT_EQ(calls[0].app_name, "Velpra");
  EXPECT_EQ(calls[0].summary, "Second");
  EXPECT_EQ(calls[0].icon, "/data/notification-icon.png");
  EXPECT_EQ(calls[0].text_hints.at("desktop-entry"), "velpra");
  EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", ""}));
  bool logged = false;
  for (const auto& r : log.records()) {
    logged = logged || r.message == "could not show a notification error=the server is full";
  }
  EXPECT_TRUE(logged);

  // The first one again, now shown: its body comes from a source, so it is never markup.
  EXPECT_EQ(show_notifications(std::span(notices).first(1), ""), 1u);
  const auto last = server.calls().back();
  EXPECT_EQ(last.summary, "Tom & Jerry") << "the summary is never markup";
  EXPECT_EQ(last.body, "Chapter &lt;b&gt;1&lt;/b&gt; &amp; more");

  // Server identifiers: 1 "Second", 2 "Third", 3 "Tom & Jerry". 99 is another program's.
  server.invoke_action(99, "default");
  server.invoke_action(1, "default");
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (links.get_untracked(t.app()).size() == links_before &&
         std::chrono::steady_clock::now() < deadline) {
    t.run_until_parked();
    std::this_thread::sleep_for(10ms);
  }
  // The click comes back as the notification's link opened with the app, not as an answer.
  const auto got = links.get_untracked(t.app());
  ASSERT_EQ(got.size(), links_before + 1);
  EXPECT_EQ(got.back(), "velpra://app/read?source=s&manga=b&chapter=2");
  EXPECT_TRUE(responses.get_untracked(t.app()).empty());
  vorl::use::set_notification_service(nullptr);
  t.quit();
}

}  // namespace
}  // namespace velpra::ui::notify
