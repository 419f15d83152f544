// The restore and sign-in tasks with stand-in network steps and a recording controller.
#include "app/sync/cubari_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "framework/app/test_app.h"
#include "framework/async/channel.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/device.h"

namespace velpra::ui::sync {
namespace {

using remote_storage::Result;

// Keeps the outcomes in order of arrival. The tests wait on the sizes of these lists, which also
// shows that a task delivered once and not twice.
struct RecordingHandler : CubariSyncHandler {
  void restored(RestoreOutcome outcome, fw::App&) override {
    restores.push_back(std::move(outcome));
  }
  void signed_in(SignInResult outcome, fw::App&) override {
    sign_ins.push_back(std::move(outcome));
  }
  std::vector<RestoreOutcome> restores;
  std::vector<SignInResult> sign_ins;
};

remote_storage::StorageEndpoints endpoints() {
  return {*url::parse("https://storage.example.com/alice"),
          *url::parse("https://storage.example.com/oauth")};
}

fw::Task<std::optional<std::string>> stored_token(std::optional<std::string> token) {
  co_return token;
}

template <class T>
fw::Task<Result<T>> answer(Result<T> value) {
  co_return value;
}

// Network steps whose browser wait ends when the test says so.
struct StandInSteps {
  // Counts the calls of the discover step, so that zero proves a restore left the network alone.
  std::atomic<int> discoveries{0};
  // Must parse as a URL, since begin_sign_in dereferences the result unchecked, and must come back
  // from the URL unchanged, since tests compare it with what was opened.
  std::string authorize = "https://storage.example.com/oauth?state=s";
  std::mutex mutex;
  // One sender for each await_sign_in call, in call order: index 0 belongs to the first sign-in,
  // index 1 to the second. The mutex guards this list.
  std::vector<fw::OneshotSender<Result<std::string>>> waits;

  // The closures hold `this`, so the object has to outlive the tasks that use its steps.
  CubariSteps steps() {
    CubariSteps out;
    out.discover = [this](std::string) {
      ++discoveries;
      return answer<remote_storage::StorageEndpoints>(endpoints());
    };
    out.begin_sign_in = [this](std::string) {
      return answer<remote_storage::PendingSignIn>(remote_storage::PendingSignIn{
          nullptr, "s", "http://127.0.0.1:1", *url::parse(authorize), endpoints()});
    };
    out.await_sign_in = [this](remote_storage::PendingSignIn) {
      // The sender stays here for the test and the receiver goes to the task, which then hangs
      // until finish is called.
      auto [sender, receiver] = fw::oneshot<Result<std::string>>();
      {
        std::lock_guard lock(mutex);
        waits.push_back(std::move(sender));
      }
      return wait(std::move(receiver));
    };
    return out;
  }
  // Takes the receiver by value so that the coroutine's frame owns it after the step's lambda has
  // returned.
  static fw::Task<Result<std::string>> wait(fw::OneshotReceiver<Result<std::string>> receiver) {
    auto value = co_await receiver;
    // A sender destroyed without sending counts as a denied sign-in, so the wait ends and doesn't
    // hang.
    if (!value)
      co_return std::unexpected(remote_storage::RemoteStorageError{remote_storage::Denied{}});
    co_return std::move(*value);
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex);
    return waits.size();
  }
  // `at` throws for a wait that hasn't begun, so tests first run until waiting() has reached the
  // count they need. The result of send is ignored because a cancelled sign-in has no receiver
  // left.
  void finish(std::size_t which, Result<std::string> value) {
    std::lock_guard lock(mutex);
    (void)waits.at(which).send(std::move(value));
  }
};

class CubariTasksTest : public ::testing::Test {
 protected:
  SignInContext context(bool busy) {
    SignInContext out;
    out.queue_busy = [busy](fw::App&) { return busy; };
    out.open_url = [this](std::string_view url, fw::App&) {
      opened.emplace_back(url);
      return true;
    };
    return out;
  }
  // The caller must keep the returned task, as dropping it cancels the sign-in.
  fw::Task<void> sign_in(bool busy = false) {
    return t.update([&](fw::App& app) {
      return start_cubari_sign_in(app, handler, "alice@storage.example.com", network.steps(),
                                  context(busy));
    });
  }

  fw::TestApp t;
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  StandInSteps network;
  std::vector<std::string> opened;
};

TEST_F(CubariTasksTest, RestoreAsksTheNetworkOnlyWithAStoredToken) {
  auto none = t.update([&](fw::App& app) {
    return start_cubari_restore(app, handler, stored_token(std::nullopt),
                                "alice@storage.example.com", network.steps());
  });
  ASSERT_TRUE(t.run_until([&] { return handler->restores.size() == 1; }));
  EXPECT_TRUE(std::holds_alternative<NotSignedIn>(handler->restores[0]));
  EXPECT_EQ(network.discoveries, 0);

  auto token = t.update([&](fw::App& app) {
    return start_cubari_restore(app, handler, stored_token("t0k"), "alice@storage.example.com",
                                network.steps());
  });
  ASSERT_TRUE(t.run_until([&] { return handler->restores.size() == 2; }));
  // get_if gives null when the outcome is another alternative, and the assertion below stops the
  // test before it is read.
  const auto* connection = std::get_if<CubariConnection>(&handler->restores[1]);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->token, "t0k");
  EXPECT_EQ(connection->address, "alice@storage.example.com");
  EXPECT_EQ(network.discoveries, 1);
}

TEST_F(CubariTasksTest, ATimedOutSignInEndsItsRequestAndSaysSo) {
  auto task = sign_in();
  // Reaching the wait means that the earlier steps are done: the sign-in has begun, the
  // keep-running request was made and the page was opened.
  ASSERT_TRUE(t.run_until([&] { return network.waiting() == 1; }));
  EXPECT_EQ(opened, (std::vector<std::string>{network.authorize}));
  EXPECT_NE(vorl::use::current_keep_running(), 0u) << "the sign-in keeps the program running";
  network.finish(0,
                 std::unexpected(remote_storage::RemoteStorageError{remote_storage::TimedOut{}}));
  ASSERT_TRUE(t.run_until([&] { return handler->sign_ins.size() == 1; }));
  EXPECT_EQ(handler->sign_ins[0].error(), "The sign-in was not finished in time");
  // The request is a local of the sign-in coroutine, so it is gone before the outcome is delivered
  // and needs no further run of the app.
  EXPECT_EQ(vorl::use::current_keep_running(), 0u);
}

TEST_F(CubariTasksTest, ABusyDownloadQueueKeepsItsOwnRequest) {
  // Plays the download queue's own request. The handle stays in scope to the end, so the number
  // read below must remain this one.
  auto downloads = vorl::use::begin_keep_running({0, 0, "Downloading", std::nullopt, 0});
  ASSERT_TRUE(downloads);
  auto task = sign_in(true);
  ASSERT_TRUE(t.run_until([&] { return network.waiting() == 1; }));
  // The same number shows that the sign-in neither replaced the queue's request nor made one of
  // its own.
  EXPECT_EQ(vorl::use::current_keep_running(), downloads->number());
  network.finish(0, std::string("t0k"));
  ASSERT_TRUE(t.run_until([&] { return handler->sign_ins.size() == 1; }));
  ASSERT_TRUE(handler->sign_ins[0]);
  EXPECT_EQ(handler->sign_ins[0]->token, "t0k");
  EXPECT_EQ(vorl::use::current_keep_running(), downloads->number());
}

TEST_F(CubariTasksTest, ASecondSignInCancelsTheFirst) {
  auto first = sign_in();
  ASSERT_TRUE(t.run_until([&] { return network.waiting() == 1; }));
  const auto first_request = vorl::use::current_keep_running();
  // Assigning over the handle drops the first task, which cancels it and ends its request. The new
  // sign-in then gets a request with another number.
  first = sign_in();  // the controller keeps only the latest
  ASSERT_TRUE(t.run_until([&] { return network.waiting() == 2; }));
  EXPECT_NE(vorl::use::current_keep_running(), first_request);
  // Both waits are answered, the cancelled one first, so a first task that was still alive would
  // deliver "first" and fail the checks below.
  network.finish(0, std::string("first"));
  network.finish(1, std::string("second"));
  ASSERT_TRUE(t.run_until([&] { return handler->sign_ins.size() == 1; }));
  // Gives a second, unwanted outcome the chance to arrive before the count is checked again.
  t.run_until_parked();
  ASSERT_EQ(handler->sign_ins.size(), 1u);
  EXPECT_EQ(handler->sign_ins[0]->token, "second");
  EXPECT_EQ(vorl::use::current_keep_running(), 0u);
}

TEST_F(CubariTasksTest, ABrowserThatDoesNotOpenEndsTheSignInAndSaysSo) {
  vorl::testing::LogCapture log;
  auto task = t.update([&](fw::App& app) {
    SignInContext refused = context(false);
    // Replaces the opener from context, which reports success, with one that refuses.
    refused.open_url = [](std::string_view, fw::App&) { return false; };
    return start_cubari_sign_in(app, handler, "alice@storage.example.com", network.steps(),
                                std::move(refused));
  });
  ASSERT_TRUE(t.run_until([&] { return handler->sign_ins.size() == 1; }));
  EXPECT_EQ(handler->sign_ins[0].error(), "The browser could not be opened to sign in");
  EXPECT_EQ(network.waiting(), 0u) << "no wait for a page that never opened";
  EXPECT_EQ(vorl::use::current_keep_running(), 0u);
  std::vector<std::string> warnings;
  // Other parts may log during the test too, so just the warnings under the sync target are
  // compared.
  for (const auto& record : log.records()) {
    if (record.target == "velpra::ui::sync" && record.level == fw::log::Level::Warn)
      warnings.push_back(record.message);
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"could not open the browser for the sign-in"});
}

// A device that refuses to keep the program running, and notes what it was asked.
struct RefusingDevice : vorl::use::DeviceAdapter {
  // The returned text is the reason for the refusal, and it comes back word for word in the logged
  // warning.
  std::optional<std::string> keep_running(const vorl::use::KeepRunningRequest& request) override {
    asked.push_back(request);
    return "the battery saver is on";
  }
  std::vector<vorl::use::KeepRunningRequest> asked;
};
// Installed on this thread for one test.
struct InstalledDevice {
  explicit InstalledDevice(std::shared_ptr<vorl::use::DeviceAdapter> device) {
    vorl::use::set_device_adapter(std::move(device));
  }
  // Takes the adapter away however the test ends, so a failed assertion doesn't leave it for the
  // next test on this thread.
  ~InstalledDevice() { vorl::use::set_device_adapter(nullptr); }
};

TEST_F(CubariTasksTest, ARefusedKeepRunningRequestIsLoggedAndTheSignInGoesOn) {
  auto device = std::make_shared<RefusingDevice>();
  const InstalledDevice installed(device);
  vorl::testing::LogCapture log;
  auto task = sign_in();
  // The wait is reached although the device refused, which shows that the refusal didn't stop the
  // sign-in.
  ASSERT_TRUE(t.run_until([&] { return network.waiting() == 1; }));
  ASSERT_EQ(device->asked.size(), 1u);
  EXPECT_EQ(device->asked[0].kind, 0u) << "no progress fraction";
  EXPECT_EQ(device->asked[0].title, "Signing in");
  EXPECT_EQ(device->asked[0].detail, "Waiting for the browser to come back to Velpra");
  // Zero means that no request is held: the device was asked, but nothing was begun.
  EXPECT_EQ(vorl::use::current_keep_running(), 0u);
  EXPECT_EQ(opened, (std::vector<std::string>{network.authorize}));
  network.finish(0, std::string("t0k"));
  ASSERT_TRUE(t.run_until([&] { return handler->sign_ins.size() == 1; }));
  ASSERT_TRUE(handler->sign_ins[0]);
  EXPECT_EQ(handler->sign_ins[0]->token, "t0k");
  std::vector<std::string> warnings;
  for (const auto& record : log.records()) {
    if (record.target == "velpra::ui::sync" && record.level == fw::log::Level::Warn)
      warnings.push_back(record.message);
  }
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "could not keep the sign-in running error=the battery saver is on"});
}

TEST_F(CubariTasksTest, AGoneControllerGetsNothing) {
  auto task = sign_in();
  ASSERT_TRUE(t.run_until([&] { return network.waiting() == 1; }));
  std::weak_ptr<RecordingHandler> gone = handler;
  // The tasks hold the controller weakly, so this drops its last owner while the sign-in is still
  // waiting.
  handler.reset();
  network.finish(0, std::string("t0k"));
  // The request ends as the sign-in coroutine finishes, which makes it the sign to wait for when
  // no outcome can arrive.
  t.run_until([&] { return vorl::use::current_keep_running() == 0; });
  t.run_until_parked();
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace velpra::ui::sync
