/*
 * Runs the notifications against a fake server on a private bus, so the desktop's own server is
 * never involved. The tests read what the server received, then make it send signals and compare
 * the answers that reach the callbacks. Callbacks can run on the listener thread, so answers are
 * collected under a mutex and waited for. Each test is skipped where no bus can be started.
 */
#include "framework/platform/qt/dbus_notifications.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "framework/platform/qt/testing/fake_notification_server.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"

namespace fw::platform {
namespace {

using namespace std::chrono_literals;
using Got = std::pair<int, std::optional<std::string>>;

// One Qt application serves every test of the process, GUI tests included.
void ensure_qt_application() { testing::offscreen_platform(); }

// Answers as the notification callbacks report them, waited for with a bound of real time.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Got> got;

  NotificationActivated for_notification(int n) {
    // The number ties an answer to its notification, so the tests see a click that reached the
    // wrong callback.
    return [this, n](std::optional<std::string> action) {
      std::lock_guard lock(mutex);
      got.emplace_back(n, std::move(action));
      changed.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // The condition is checked before sleeping, so answers that are already in count too. False
    // means fewer than count came within the five seconds.
    return changed.wait_for(lock, 5s, [&] { return got.size() >= count; });
  }
};

TEST(DBusNotifications, ShowsWithTheGivenTextsAndReportsClicksButNotDismissals) {
  ensure_qt_application();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  testing::FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.registered());

  auto notifications = make_dbus_notifications(bus.address());
  Answers answers;
  DesktopNotification shown{"Velpra",
                            "com.dunmar.velpra",
                            "New chapters",
                            "2 new chapters",
                            {{"open", "Open"}, {"mark", "Mark as read"}}};
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(notifications->show(shown, answers.for_notification(n)).has_value());
  }
  // No wait is needed: show() returns only after the server's reply to Notify.
  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 4u);
  const auto& call = calls.front();
  EXPECT_EQ(call.app_name, "Velpra");
  EXPECT_EQ(call.replaces, 0u);
  // No icon is set in the notification, and it goes out as an empty text, not left out.
  EXPECT_EQ(call.icon, "");
  EXPECT_EQ(call.summary, "New chapters");
  EXPECT_EQ(call.body, "2 new chapters");
  EXPECT_THAT(call.actions,
              ::testing::ElementsAre("default", "", "open", "Open", "mark", "Mark as read"));
  EXPECT_EQ(call.text_hints.at("desktop-entry"), "com.dunmar.velpra");
  EXPECT_EQ(call.timeout, -1);

  // Notification 3 is closed before its click and 2 is clicked twice; both late clicks must call
  // nothing. The click on 4 goes last on purpose: signals of one sender arrive in order, so once
  // its answer is in, the ones before it have been handled and a wrong extra answer would show in
  // the list.
  server.invoke_action(1, "default");
  server.invoke_action(2, "mark");
  server.close(3);
  server.invoke_action(3, "open");
  server.invoke_action(2, "open");
  server.invoke_action(4, "open");
  ASSERT_TRUE(answers.wait_for(3));
  std::lock_guard lock(answers.mutex);
  EXPECT_THAT(answers.got, ::testing::ElementsAre(Got{1, std::nullopt}, Got{2, "mark"},
                                                  Got{4, "open"}))
      << "a closed notification reports nothing, and each reports once";
}

TEST(DBusNotifications, SendsTheIconAndEscapesTheBodyOnlyForServersThatReadMarkup) {
  ensure_qt_application();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  for (const bool markup : {true, false}) {
    std::vector<std::string> capabilities{"actions", "body"};
    if (markup) capabilities.emplace_back("body-markup");
    testing::FakeNotificationServer server(bus.address(), capabilities);
    ASSERT_TRUE(server.registered());
    // A new object for each round, as the capabilities are kept per object: the second round would
    // otherwise still escape the body.
    auto notifications = make_dbus_notifications(bus.address());
    DesktopNotification shown{"Velpra", "velpra", "Tom & <Jerry>", "1 <b> & 2", {},
                              "/data/notification-icon.png"};
    ASSERT_TRUE(notifications->show(shown, [](std::optional<std::string>) {}));
    // The second show makes the count of queries below meaningful: without the kept answer it
    // would be 2.
    ASSERT_TRUE(notifications->show(shown, [](std::optional<std::string>) {}));
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].icon, "/data/notification-icon.png");
    EXPECT_EQ(calls[0].summary, "Tom & <Jerry>") << "the summary is never markup";
    EXPECT_EQ(calls[1].body, markup ? "1 &lt;b&gt; &amp; 2" : "1 <b> & 2") << markup;
    EXPECT_EQ(server.capability_queries(), 1) << "the capabilities are asked once";
  }
}

// A server that never reports a closed notification leaves many waiting; none is forgotten.
TEST(DBusNotifications, ManyUnansweredNotificationsAllKeepWaiting) {
  ensure_qt_application();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  testing::FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.registered());
  auto notifications = make_dbus_notifications(bus.address());
  Answers answers;
  // Far more than the 64 early answers that are kept, so a limit of that kind on the waiting
  // notifications would lose the oldest ones and fail on 1 and 2.
  for (int n = 1; n <= 600; ++n) {
    ASSERT_TRUE(notifications->show(DesktopNotification{"Velpra", std::nullopt, "t", "b", {}},
                                    answers.for_notification(n)));
  }
  // Identifiers follow the order shown: 1 is the oldest.
  server.invoke_action(1, "default");
  server.invoke_action(2, "mark");
  server.invoke_action(600, "default");
  ASSERT_TRUE(answers.wait_for(3));
  // The listener thread may still be running, so the list is read under its lock.
  std::lock_guard lock(answers.mutex);
  EXPECT_THAT(answers.got, ::testing::ElementsAre(Got{1, std::nullopt}, Got{2, "mark"},
                                                  Got{600, std::nullopt}));
}

TEST(DBusNotifications, WithoutANotificationServerShowingFailsWithTheBussText) {
  ensure_qt_application();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  auto notifications = make_dbus_notifications(bus.address());
  // Connecting and subscribing work without a server, so the failure comes from the calls. The
  // failed question about capabilities is not reported: the body counts as markup, and the error
  // of Notify is the one returned.
  auto shown = notifications->show(DesktopNotification{"Velpra", std::nullopt, "t", "", {}},
                                   [](std::optional<std::string>) {});
  ASSERT_FALSE(shown);
  // The text is the bus daemon's own, passed on unchanged.
  EXPECT_EQ(shown.error(),
            "The name org.freedesktop.Notifications was not provided by any .service files");
}

}  // namespace
}  // namespace fw::platform
