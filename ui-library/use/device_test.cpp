/*
 * Checks the device functions against a recording adapter, one that overrides nothing, and no
 * adapter at all. The recorder's call list shows what reached the device and in which order, while
 * the current request number shows what the process-wide bookkeeping kept. Numbers carry over
 * between tests, so the tests compare them with each other and not with fixed values.
 */
#include "ui-library/use/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"

namespace vorl::use {
namespace {

// Records what the device is told; refuses keep-running requests while `refuse` is set.
struct RecordingDevice : DeviceAdapter {
  std::vector<std::string> calls;
  std::optional<std::string> refuse;

  bool device_hint(std::uint8_t kind) override {
    calls.push_back("hint " + std::to_string(kind));
    return true;
  }
  bool device_saves_files() override { return true; }
  std::optional<std::string> keep_running(const KeepRunningRequest& request) override {
    calls.push_back("keep running " + request.title);
    // The call is recorded before the answer, so refused requests appear in the list too.
    return refuse;
  }
  void stop_keep_running() override { calls.push_back("stop"); }
  fw::Task<DeviceSaveOutcome> device_save_file(std::filesystem::path source, std::string name,
                                               fw::App&) override {
    calls.push_back("save " + source.string() + " as " + name);
    return fw::Task<DeviceSaveOutcome>::ready(DeviceSaveOutcome("/chosen/" + name));
  }
};

// Answers no to the save question, so it is never asked to save.
struct NonSavingDevice : DeviceAdapter {};

class DeviceState : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
  // The slot belongs to the thread and outlives the fixture, so an adapter left in it would answer
  // in the next test.
  void TearDown() override { set_device_adapter(nullptr); }

  static KeepRunningRequest request(std::string title) {
    KeepRunningRequest r;
    r.title = std::move(title);
    return r;
  }
};

TEST_F(DeviceState, WithoutAnAdapterEveryOperationHasItsOwnAnswer) {
  EXPECT_FALSE(send_device_hint(3));
  EXPECT_FALSE(device_can_save_files());
  auto handle = begin_keep_running(request("download"));
  ASSERT_TRUE(handle.has_value());
  // Earlier tests in the same process may have used up numbers, so only the lower bound is fixed.
  EXPECT_GE(handle->number(), 1u);
  EXPECT_EQ(current_keep_running(), handle->number());
  end_keep_running(*handle);
  EXPECT_EQ(current_keep_running(), 0u);
}

TEST_F(DeviceState, SavingGoesToTheDeviceOnlyWhenItSavesFiles) {
  fw::TestApp t;
  EXPECT_FALSE(save_file_on_device("/tmp/backup.db", "backup.db", t.app()));
  set_device_adapter(std::make_shared<NonSavingDevice>());
  EXPECT_FALSE(save_file_on_device("/tmp/backup.db", "backup.db", t.app()));

  set_device_adapter(device);
  auto saved = save_file_on_device("/tmp/backup.db", "backup.db", t.app());
  ASSERT_TRUE(saved);
  // The recorder returns a finished task, so the result can be read without running the app.
  ASSERT_TRUE(saved->is_finished());
  EXPECT_EQ(saved->get(), DeviceSaveOutcome("/chosen/backup.db"));
  EXPECT_EQ(device->calls, std::vector<std::string>{"save /tmp/backup.db as backup.db"});
}

TEST_F(DeviceState, ANewerRequestReplacesTheCurrentOneAndOnlyTheCurrentOneEnds) {
  set_device_adapter(device);
  auto a = begin_keep_running(request("a"));
  auto b = begin_keep_running(request("b"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->number(), a->number() + 1);

  // Neither call may reach the device, since b is current by now; the list below has no "a again"
  // and no stop before b's.
  update_keep_running(*a, request("a again"));
  end_keep_running(*a);
  EXPECT_EQ(current_keep_running(), b->number());
  update_keep_running(*b, request("b again"));
  end_keep_running(*b);
  // The first ending cleared the current number, so this repeat, like both handles' destructors
  // later, sends no second stop.
  end_keep_running(*b);
  EXPECT_EQ(current_keep_running(), 0u);
  EXPECT_EQ(device->calls, (std::vector<std::string>{"keep running a", "keep running b",
                                                     "keep running b again", "stop"}));
  EXPECT_TRUE(send_device_hint(3));
  EXPECT_TRUE(device_can_save_files());
}

TEST_F(DeviceState, ARefusedRequestLeavesTheCurrentOneAndUsesUpItsNumber) {
  set_device_adapter(device);
  auto held = begin_keep_running(request("held"));
  ASSERT_TRUE(held);
  device->refuse = "no background work allowed";
  auto refused = begin_keep_running(request("refused"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(display(refused.error()), "no background work allowed");
  EXPECT_EQ(current_keep_running(), held->number());
  device->refuse.reset();
  auto next = begin_keep_running(request("next"));
  ASSERT_TRUE(next);
  // Two more than the held number, because the refused request consumed the one between.
  EXPECT_EQ(next->number(), held->number() + 2);

  // A refused update keeps the request current; the refusal is logged, not lost.
  vorl::testing::LogCapture log;
  // Set only after the request was accepted, so that the update alone is refused.
  device->refuse = "busy";
  update_keep_running(*next, request("next again"));
  EXPECT_EQ(current_keep_running(), next->number());
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"the device refused to update \"next again\": busy"});
}

TEST_F(DeviceState, DroppingTheHandleEndsItsRequest) {
  set_device_adapter(device);
  {
    auto handle = begin_keep_running(request("scoped"));
    ASSERT_TRUE(handle);
    // Moving zeroes the source handle, so of the two destructors at the end of the scope only this
    // one's ends the request, giving a single stop.
    auto moved = std::move(*handle);
    EXPECT_EQ(current_keep_running(), moved.number());
  }
  EXPECT_EQ(current_keep_running(), 0u);
  EXPECT_EQ(device->calls, (std::vector<std::string>{"keep running scoped", "stop"}));
}

}  // namespace
}  // namespace vorl::use
