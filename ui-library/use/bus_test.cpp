/*
 * Follows events from outside the app along their whole way: pushed into a process-wide inbox or
 * delivered directly, appended to the app's list signal, then published on the bus to subscribers.
 * The inbox outlives each test's app, so a test either accounts for all events it pushes or
 * compares with a count taken beforehand. The later tests cover how a program's arguments are
 * sorted into links and shared files before they take that way.
 */
#include "ui-library/use/bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/app/test_app.h"
#include "ui-library/use/instance.h"
#include "ui-library/use/links.h"
#include "ui-library/use/share_target.h"

namespace vorl::use {
namespace {

using ::testing::ElementsAre;

TEST(EventInbox, EventsPushedFromOtherThreadsBeforeTheFirstListCallArriveInPushOrder) {
  fw::TestApp t;
  auto& app = t.app();
  struct Seen {
    std::vector<std::string> first_urls;
    std::vector<std::size_t> list_sizes;
    std::vector<std::thread::id> threads;
  } seen;
  // Subscribing makes the bus but starts no listener; only asking for the list does that.
  auto subscription = subscribe<OpenedUrls>(
      [&](const fw::Entity<Bus<OpenedUrls>>&, const OpenedUrls& event, fw::App& app) {
        seen.first_urls.push_back(event.urls.front());
        // Asking for the list during delivery finds the signal already made and returns it, so no
        // second listener starts. The size includes the event being handled.
        seen.list_sizes.push_back(opened_urls_list(app).get_untracked(app).size());
        seen.threads.push_back(std::this_thread::get_id());
      },
      app);
  for (const char* url : {"a://1", "b://2", "c://3"}) {
    // Joining each thread before starting the next fixes the push order, which the test could not
    // otherwise rely on.
    std::thread([url] { push_opened_urls(OpenedUrls{{url}}); }).join();
  }
  t.run_until_parked();
  EXPECT_TRUE(seen.first_urls.empty()) << "nothing is delivered before a list is asked for";

  // The first call takes the inbox's receiving end and starts the listener, which then works
  // through the three waiting events.
  auto list = t.update([](fw::App& app) { return opened_urls_list(app); });
  t.run_until_parked();
  EXPECT_THAT(list.get_untracked(app), ElementsAre("a://1", "b://2", "c://3"));
  EXPECT_THAT(seen.first_urls, ElementsAre("a://1", "b://2", "c://3"));
  EXPECT_THAT(seen.list_sizes, ElementsAre(1u, 2u, 3u)) << "the list holds the event already";
  // The pushes came from other threads, yet handlers run on the thread that drives the app.
  for (auto id : seen.threads) EXPECT_EQ(id, std::this_thread::get_id());

  auto again = t.update([](fw::App& app) { return opened_urls_list(app); });
  EXPECT_EQ(again, list);
  t.update([](fw::App&) {
    // The push has finished before the update ends, but the listener needs a turn of its own to
    // take it.
    std::thread([] { push_opened_urls(OpenedUrls{{"d://4", "e://5"}}); }).join();
  });
  EXPECT_EQ(list.get_untracked(app).size(), 3u) << "a push is delivered on a later turn";
  push_opened_urls(OpenedUrls{});
  t.run_until_parked();
  EXPECT_THAT(list.get_untracked(app), ElementsAre("a://1", "b://2", "c://3", "d://4", "e://5"));
  EXPECT_EQ(seen.first_urls.size(), 4u) << "one listener, and an empty event is dropped";
}

TEST(Bus, HandlersGetTheirOwnTypeInSubscriptionOrderUntilTheirHandleGoes) {
  fw::TestApp t;
  auto& app = t.app();
  std::vector<std::string> calls;
  auto first = subscribe<OpenedUrls>(
      [&](const auto&, const OpenedUrls& e, fw::App&) { calls.push_back("1:" + e.urls[0]); }, app);
  auto second = subscribe<OpenedUrls>(
      [&](const auto&, const OpenedUrls& e, fw::App&) { calls.push_back("2:" + e.urls[0]); }, app);
  // The handler reads url without checking it, so the empty share delivered below must be dropped
  // before it gets here.
  auto shares = subscribe<ReceivedShare>(
      [&](const auto&, const ReceivedShare& s, fw::App&) { calls.push_back("s:" + *s.url); }, app);
  const auto bus = t.update([](fw::App& app) { return bus_entity<OpenedUrls>(app); });

  t.update([](fw::App& app) { publish(OpenedUrls{{"x://a"}}, app); });
  first.reset();
  t.update([](fw::App& app) {
    publish(OpenedUrls{{"x://b"}}, app);
    deliver_received_share(ReceivedShare{}, app);
    deliver_received_share(ReceivedShare{.url = "y://c"}, app);
  });
  EXPECT_THAT(calls, ElementsAre("1:x://a", "2:x://a", "2:x://b", "s:y://c"));
  EXPECT_EQ(t.update([](fw::App& app) { return bus_entity<OpenedUrls>(app); }), bus);
  // One bus per event type, however many handlers it has: three subscriptions, two types.
  EXPECT_EQ(app.global<BusRegistry>().buses.size(), 2u);
  // No list was asked for before the deliveries, yet the share is in it; the empty one is not.
  EXPECT_THAT(t.update([](fw::App& app) { return received_shares_list(app).get_untracked(app); }),
              ElementsAre(ReceivedShare{.url = "y://c"}));
}

TEST(OpenedLinks, TheProgramsOwnArgumentsGiveOneEventOfTheirLinks) {
  fw::TestApp t;
  auto list = t.update([](fw::App& app) { return opened_urls_list(app); });
  t.run_until_parked();
  // Taken as a baseline because links left in the inbox by earlier tests would be delivered to
  // this app.
  const auto before = list.get_untracked(t.app()).size();
  // The program's name alone holds no link and adds nothing.
  init_opened_urls(std::vector<std::string>{"velpra"});
  // Of these four only the third is a link; the option and the plain path stay out of the list.
  const std::vector<std::string> args = {"velpra", "--restart", "velpra://series/md/1",
                                         "/home/u/a.cbz"};
  init_opened_urls(args);
  t.run_until_parked();
  const auto after = list.get_untracked(t.app());
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back(), "velpra://series/md/1");
}

TEST(SharedFiles, TheFilesAStartNamesAreAShareAndNotLinks) {
  const std::vector<std::string> args = {"--restart",
                                         "velpra://series/md/1",
                                         "/home/u/a.cbz",
                                         "b.cbz",
                                         "../c.cbz",
                                         "file:///home/u/My%20Manga/d.cbz",
                                         "FILE:///e.cbz",
                                         "file://server/share/f.cbz",
                                         "https://example.org/g.cbz"};
  // Relative names are joined to the start's folder and tidied, so "../c.cbz" from /work/dir
  // becomes /work/c.cbz. File URLs are decoded, with %20 turned into a space, and their scheme may
  // be in capitals. One that names a server gives no file, and neither does a web address.
  EXPECT_EQ(share_of_arguments(args, std::filesystem::path("/work/dir")).files,
            (std::vector<std::filesystem::path>{"/home/u/a.cbz", "/work/dir/b.cbz", "/work/c.cbz",
                                                "/home/u/My Manga/d.cbz", "/e.cbz"}));
  // Without the start's folder, a relative name is no file.
  EXPECT_EQ(
      share_of_arguments(args, std::nullopt).files,
      (std::vector<std::filesystem::path>{"/home/u/a.cbz", "/home/u/My Manga/d.cbz", "/e.cbz"}));
  // A file: URL is a link as well, in its place among the others.
  EXPECT_THAT(
      links_among(args),
      ElementsAre("velpra://series/md/1", "file:///home/u/My%20Manga/d.cbz", "FILE:///e.cbz",
                  "file://server/share/f.cbz", "https://example.org/g.cbz"));
  EXPECT_TRUE(is_empty(share_of_arguments(std::vector<std::string>{"--restart"}, std::nullopt)));
}

TEST(SharedFiles, ALaterStartsFilesArriveAsOneShare) {
  fw::TestApp t;
  auto list = t.update([](fw::App& app) { return received_shares_list(app); });
  t.update([](fw::App& app) {
    // This start carries only a link, so it adds no share.
    deliver_second_instance(SecondInstance{{"velpra://series/md/1"}, std::filesystem::path("/w")},
                            app);
    deliver_second_instance(SecondInstance{{"a.cbz", "file:///b.cbz"}, std::filesystem::path("/w")},
                            app);
  });
  t.run_until_parked();
  // Both files of the second start arrive in a single share: "a.cbz" is resolved against that
  // start's own folder, /w, while the file URL is absolute already.
  EXPECT_THAT(list.get_untracked(t.app()),
              ElementsAre(ReceivedShare{.files = {"/w/a.cbz", "/b.cbz"}}));
}

}  // namespace
}  // namespace vorl::use
