/*
 * Forwards device requests to the adapter installed on the calling thread, and supplies the
 * answers used when there is none. Each operation takes its own shared copy of the adapter before
 * calling it. Keep-running state is process-wide instead: one counter hands out numbers, and one
 * atomic holds the number in force, which updates and endings compare with their handle's.
 */
#include "ui-library/use/device.h"

#include <atomic>

#include "framework/log/log.h"
#include "ui-library/use/detail/borrow_cell.h"
#include "ui-library/use/detail/thread_slot.h"

namespace vorl::use {
namespace {

detail::ThreadSlot<detail::BorrowCell<std::shared_ptr<DeviceAdapter>>>& adapter_slot() {
  thread_local detail::ThreadSlot<detail::BorrowCell<std::shared_ptr<DeviceAdapter>>> slot;
  return slot;
}

// Incremented before use, so the first number is 1 and 0 stays free to mean no request.
std::atomic<std::uint64_t> request_counter{0};
std::atomic<std::uint64_t> current_request{0};

}  // namespace

bool DeviceAdapter::device_hint(std::uint8_t) { return false; }
bool DeviceAdapter::device_saves_files() { return false; }
fw::Task<DeviceSaveOutcome> DeviceAdapter::device_save_file(std::filesystem::path, std::string,
                                                            fw::App&) {
  // Reached when an adapter claims to save files but does not override this; the task is already
  // finished, with an error.
  return fw::Task<DeviceSaveOutcome>::ready(
      DeviceSaveOutcome(std::unexpect, DeviceError{"saving to a document is not supported here"}));
}
std::optional<std::string> DeviceAdapter::keep_running(const KeepRunningRequest&) {
  return std::nullopt;
}
void DeviceAdapter::stop_keep_running() {}
void DeviceAdapter::set_back_claimed(bool) {}
std::optional<fw::Receiver<BackGestureEvent>> DeviceAdapter::back_gesture_events() {
  return std::nullopt;
}

void set_device_adapter(std::shared_ptr<DeviceAdapter> adapter) {
  // Outlives the borrow below, so the old adapter's destructor runs with the slot free and may
  // itself call device_adapter() without a panic.
  std::shared_ptr<DeviceAdapter> replaced;
  {
    auto slot = adapter_slot().get("the device adapter").borrow();
    replaced = std::exchange(*slot, std::move(adapter));
  }
}

std::shared_ptr<DeviceAdapter> device_adapter() {
  // Borrowed only to copy: the adapter never runs while the slot is borrowed.
  return *adapter_slot().get("the device adapter").borrow();
}

bool send_device_hint(std::uint8_t kind) {
  auto adapter = device_adapter();
  return adapter && adapter->device_hint(kind);
}

bool device_can_save_files() {
  auto adapter = device_adapter();
  return adapter && adapter->device_saves_files();
}

std::optional<fw::Task<DeviceSaveOutcome>> save_file_on_device(std::filesystem::path source,
                                                               std::string suggested_name,
                                                               fw::App& app) {
  auto adapter = device_adapter();
  if (!adapter || !adapter->device_saves_files()) return std::nullopt;
  return adapter->device_save_file(std::move(source), std::move(suggested_name), app);
}

std::string_view display(const DeviceError& error) { return error.message; }

// Ends this handle's own request before taking over the other's. If the other's is already
// current, as when handle 1 receives number 2, the ending finds a different number and the device
// is not told to stop.
KeepRunningHandle& KeepRunningHandle::operator=(KeepRunningHandle&& other) noexcept {
  if (this != &other) {
    end_keep_running(*this);
    number_ = std::exchange(other.number_, 0);
  }
  return *this;
}

KeepRunningHandle::~KeepRunningHandle() { end_keep_running(*this); }

std::expected<KeepRunningHandle, DeviceError> begin_keep_running(KeepRunningRequest request) {
  // Taken before the device is asked, so a refusal uses it up: after 4, a refused request takes 5
  // and the next gets 6.
  const auto number = request_counter.fetch_add(1) + 1;
  if (auto adapter = device_adapter()) {
    if (auto refused = adapter->keep_running(request)) {
      return std::unexpected(DeviceError{std::move(*refused)});
    }
  }
  // Stored only after acceptance. The previous handle is not touched; its number simply stops
  // matching.
  current_request.store(number);
  return KeepRunningHandle(number);
}

void update_keep_running(const KeepRunningHandle& handle, KeepRunningRequest request) {
  if (handle.number() == 0 || current_request.load() != handle.number()) return;
  auto adapter = device_adapter();
  if (!adapter) return;
  // The caller gets nothing back, so the refusal is logged rather than lost.
  if (auto refused = adapter->keep_running(request)) {
    fw::log::warn("vorl::device", "the device refused to update \"{}\": {}", request.title,
                  *refused);
  }
}

void end_keep_running(const KeepRunningHandle& handle) {
  auto expected = handle.number();
  // The zero check must come first: with no current request, a moved-from handle's 0 would match
  // and stop the device. The exchange lets just one caller clear a given number, so the stop is
  // sent once.
  if (expected == 0 || !current_request.compare_exchange_strong(expected, 0)) return;
  if (auto adapter = device_adapter()) adapter->stop_keep_running();
}

std::uint64_t current_keep_running() { return current_request.load(); }

}  // namespace vorl::use
