#pragma once
// The seam between the app and a host device that may offer services of its own: a back button
// or back gesture, saving files itself, keeping the app running while long work goes on, and a
// one-byte hint. A host may install an adapter on the UI thread; this program installs none, and
// every operation has a defined result without one (hints and the save question answer false,
// keep-running requests become current and end with no outside effect).
//
// The one piece of real bookkeeping is the keep-running request: at most one is current in the
// process; a newer request replaces the current one, and updating or ending a request that is no
// longer current does nothing. Request numbers start at 1 and are never given twice.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/async/channel.h"
#include "framework/async/task.h"

namespace fw {
class App;
}

namespace vorl::use {

// What the device is told about long work.
struct KeepRunningRequest {
  std::uint32_t kind = 0;  // 0: no progress; 1: `progress` is meaningful
  float progress = 0;      // fraction done, 0 to 1
  std::string title;
  std::optional<std::string> detail;
  std::uint8_t flag = 0;  // passed on to the adapter
};

// A step of a back gesture as the device reports it.
enum class BackGestureEventKind : std::uint8_t {
  Progress,   // under way: `progress` and `code` are set
  Committed,  // the gesture went through
  Cancelled,  // the gesture was given up
};

struct BackGestureEvent {
  BackGestureEventKind kind = BackGestureEventKind::Progress;
  float progress = 0;
  std::uint8_t code = 0;  // the device's own code, passed on unchanged
};

// A device's refusal: of a keep-running request, or of a file it was asked to save.
struct DeviceError {
  std::string message;  // the device's own text
  friend bool operator==(const DeviceError&, const DeviceError&) = default;
};
std::string_view display(const DeviceError& error);

// How a save through the device ended: the path saved to, none when the user cancelled, or the
// device's failure.
using DeviceSaveOutcome = std::expected<std::optional<std::string>, DeviceError>;

// What a host device offers. Every operation answers "no service" unless an adapter overrides it.
class DeviceAdapter {
 public:
  virtual ~DeviceAdapter() = default;

  // True when the device acted on the hint.
  virtual bool device_hint(std::uint8_t kind);
  // True when the device saves files itself.
  virtual bool device_saves_files();
  // Saves `source`, a file already written, where the user chooses, offering `suggested_name`.
  // Asked only of a device that answered true above.
  virtual fw::Task<DeviceSaveOutcome> device_save_file(std::filesystem::path source,
                                                       std::string suggested_name, fw::App& app);
  // Starts or changes the keep-running request; an error text when the device refuses.
  virtual std::optional<std::string> keep_running(const KeepRunningRequest& request);
  virtual void stop_keep_running();
  // Whether any back claim is held, so the device hands its back action to the app only then.
  virtual void set_back_claimed(bool claimed);
  // The device's back-gesture events, when it has any.
  virtual std::optional<fw::Receiver<BackGestureEvent>> back_gesture_events();
};

// Installs `adapter` on this thread (none clears the slot).
void set_device_adapter(std::shared_ptr<DeviceAdapter> adapter);

// The adapter installed on this thread, if any.
std::shared_ptr<DeviceAdapter> device_adapter();

// The device's answer to a hint; false without an adapter.
bool send_device_hint(std::uint8_t kind);

// Whether the device saves files itself; false without an adapter.
bool device_can_save_files();

// The file dialog's save through the device: none when no device saves files itself (then the
// app's own file browser saves).
std::optional<fw::Task<DeviceSaveOutcome>> save_file_on_device(std::filesystem::path source,
                                                               std::string suggested_name,
                                                               fw::App& app);

// A keep-running request that became current. Ends it when dropped (if it is still current).
class [[nodiscard]] KeepRunningHandle {
 public:
  KeepRunningHandle(KeepRunningHandle&& other) noexcept
      : number_(std::exchange(other.number_, 0)) {}
  KeepRunningHandle& operator=(KeepRunningHandle&& other) noexcept;
  KeepRunningHandle(const KeepRunningHandle&) = delete;
  KeepRunningHandle& operator=(const KeepRunningHandle&) = delete;
  ~KeepRunningHandle();

  std::uint64_t number() const { return number_; }

 private:
  friend std::expected<KeepRunningHandle, DeviceError> begin_keep_running(KeepRunningRequest);
  explicit KeepRunningHandle(std::uint64_t number) : number_(number) {}
  std::uint64_t number_;  // 0 once moved from
};

// Begins a request that replaces the current one; the device's refusal leaves the current request
// as it was (and the number is not used again).
std::expected<KeepRunningHandle, DeviceError> begin_keep_running(KeepRunningRequest request);

// Changes what the request shows, while it is still current; a refusal is dropped.
void update_keep_running(const KeepRunningHandle& handle, KeepRunningRequest request);

// Ends the request if it is still current (then, and only then, the device is told to stop).
void end_keep_running(const KeepRunningHandle& handle);

// The number of the current request; 0 when there is none.
std::uint64_t current_keep_running();

}  // namespace vorl::use
