/*
 * Checks identifier generation and the full round trip of a notification against a fake service.
 * The second test installs the fake in the process-wide slot, shows two notifications, answers
 * them from another thread and compares what subscribers and the list received. It ends with the
 * two ways showing can fail.
 */
#include "ui-library/use/notification.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "framework/app/test_app.h"
#include "framework/testing/fake_notifications.h"
#include "ui-library/use/bus.h"

namespace vorl::use {
namespace {

using ::testing::ElementsAre;

TEST(Notification, GeneratedIdentifiersDifferWithinOneClockStep) {
  const auto first = generate_notification_id(0x18f0a1b2c3d4e5f6);
  const auto second = generate_notification_id(0x18f0a1b2c3d4e5f6);
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::regex_match(first, std::regex("notification-18f0a1b2c3d4e5f6-[0-9]+")));
  // The counter belongs to the process and other tests may have advanced it, so its value is read
  // from the first identifier: if that ends in 4, the second must end in 5.
  const auto n = std::stoull(first.substr(first.rfind('-') + 1));
  EXPECT_EQ(second, "notification-18f0a1b2c3d4e5f6-" + std::to_string(n + 1));
  // The first 15 characters are the 13 of "notification-" plus "0-", which leaves out the counter.
  EXPECT_EQ(generate_notification_id(0).substr(0, 15), "notification-0-");
}

TEST(Notification, AnswersBecomeResponsesOnTheUiThread) {
  auto service = std::make_shared<fw::testing::FakeNotifications>();
  set_notification_service(service);
  fw::TestApp t;
  std::vector<NotificationResponse> published;
  auto subscription = subscribe<NotificationResponse>(
      [&](const auto&, const NotificationResponse& r, fw::App&) { published.push_back(r); },
      t.app());
  // Asking for the list starts the delivery, without which the answers below would stay in the
  // inbox.
  auto list = t.update([](fw::App& app) { return notification_responses_list(app); });

  // This call and the one for `after` take numbers too. With n here, the plain notification gets
  // n+1 and `after` n+2, hence the difference of 2; a number spent on the first notification would
  // make it 3.
  const auto before = generate_notification_id(1);
  Notification chapters{{{"mark", "Mark as read"}},
                        "New chapters",
                        "velpra://updates",
                        std::nullopt,
                        "velpra://updates"};
  chapters.app_name = "Velpra";
  chapters.app_id = "com.dunmar.velpra";
  ASSERT_TRUE(spawn_notification_thread(chapters));
  ASSERT_TRUE(spawn_notification_thread(Notification{{}, "Plain", std::nullopt, "text"}));
  const auto after = generate_notification_id(1);
  EXPECT_EQ(std::stoull(after.substr(after.rfind('-') + 1)),
            std::stoull(before.substr(before.rfind('-') + 1)) + 2)
      << "only the notification without an identifier took a number";

  const auto all = service->shown();
  ASSERT_EQ(all.size(), 2u);
  const auto& shown = all[0];
  EXPECT_EQ(shown.app_name, "Velpra");
  EXPECT_EQ(shown.desktop_entry, "com.dunmar.velpra");
  EXPECT_EQ(shown.title, "New chapters");
  EXPECT_EQ(shown.body, "");
  EXPECT_THAT(shown.actions,
              ElementsAre(std::pair<std::string, std::string>{"mark", "Mark as read"}));
  EXPECT_EQ(all[1].desktop_entry, std::nullopt) << "no other program's identity";

  // The answers come from a thread other than the UI thread, as a service may give them. Joining
  // first ensures both are queued before the app runs.
  std::thread([&] {
    service->activate(0);
    service->activate(1, "mark");
  }).join();
  t.run_until_parked();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0],
            (NotificationResponse{"velpra://updates", std::nullopt, "velpra://updates"}));
  EXPECT_EQ(published[1].action, "mark");
  EXPECT_TRUE(published[1].id.starts_with("notification-"));
  EXPECT_EQ(list.get_untracked(t.app()), published);

  const std::string missing =
      "The name org.freedesktop.Notifications was not provided by any .service files";
  service->set_failure(missing);
  auto failed = spawn_notification_thread(Notification{{}, "x"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), missing);
  // Besides setting up the last case, this takes the fake out of the process-wide slot, so later
  // tests don't inherit it.
  set_notification_service(nullptr);
  auto unserved = spawn_notification_thread(Notification{{}, "x"});
  ASSERT_FALSE(unserved);
  EXPECT_EQ(unserved.error(), "no notification service is installed");
}

}  // namespace
}  // namespace vorl::use
