/*
 * Turns a `Notification` into a call on the installed desktop service and routes the user's answer
 * back. The one-argument `spawn_notification_thread` builds a handler that pushes a
 * `NotificationResponse`, then relies on the other overload to show the notification. Answers go
 * through the inbox to the UI thread, where they are appended to the list and published. The
 * service slot and the identifier counter are shared by the whole process.
 */
#include "ui-library/use/notification.h"

#include <fmt/core.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "ui-library/use/bus.h"

namespace vorl::use {
namespace {

struct NotificationResponsesList {
  using Value = std::vector<NotificationResponse>;
};

std::atomic<std::uint64_t> next_sequence{0};

struct ServiceSlot {
  std::mutex mutex;
  std::shared_ptr<fw::platform::DesktopNotifications> service;
};

ServiceSlot& service_slot() {
  static ServiceSlot slot;
  return slot;
}

std::shared_ptr<fw::platform::DesktopNotifications> notification_service() {
  auto& slot = service_slot();
  std::lock_guard lock(slot.mutex);
  // Returning a copy of the pointer ends the lock before `show` runs and keeps the service alive
  // through that call, even if another thread replaces it meanwhile.
  return slot.service;
}

std::uint64_t nanoseconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number; it
  // becomes 0 instead.
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

std::string executable_name() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // A link to "/usr/bin/reader" gives "reader"; if the link can't be read, the name is empty and
  // nothing is thrown.
  return error ? std::string() : executable.filename().string();
}

}  // namespace

std::string generate_notification_id(std::uint64_t nanoseconds_since_1970) {
  return fmt::format("notification-{:x}-{}", nanoseconds_since_1970, next_sequence.fetch_add(1));
}

std::expected<void, std::string> spawn_notification_thread(Notification notification) {
  auto id =
      notification.id ? std::move(*notification.id) : generate_notification_id(nanoseconds_now());
  // The payload is copied because the whole notification is still handed on below. The handler
  // owns its identifier and payload, as the answer may come long after this call has returned.
  auto on_activated = [id = std::move(id), payload = notification.payload](
                          std::optional<std::string> action) {
    push_notification_response(NotificationResponse{id, std::move(action), payload});
  };
  return spawn_notification_thread(std::move(notification), std::move(on_activated));
}

std::expected<void, std::string> spawn_notification_thread(
    Notification notification, fw::platform::NotificationActivated on_activated) {
  fw::platform::DesktopNotification shown{
      notification.app_name ? std::move(*notification.app_name) : executable_name(),
      std::move(notification.app_id), std::move(notification.title),
      notification.body.value_or(std::string()), std::move(notification.actions),
      notification.app_icon.value_or(std::string())};
  const auto service = notification_service();
  if (!service) return std::unexpected(std::string("no notification service is installed"));
  return service->show(shown, std::move(on_activated));
}

void set_notification_service(std::shared_ptr<fw::platform::DesktopNotifications> service) {
  auto& slot = service_slot();
  std::lock_guard lock(slot.mutex);
  slot.service = std::move(service);
}

void push_notification_response(NotificationResponse response) {
  EventInbox<NotificationResponse>::get().push(std::move(response));
}

Signal<std::vector<NotificationResponse>> notification_responses_list(fw::App& app) {
  return inbox_list<NotificationResponsesList, NotificationResponse>(
      app, &deliver_notification_response);
}

void deliver_notification_response(NotificationResponse response, fw::App& app) {
  notification_responses_list(app).update(
      app, [&](std::vector<NotificationResponse>& list) { list.push_back(response); });
  publish(std::move(response), app);
}

}  // namespace vorl::use
