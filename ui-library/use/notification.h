#pragma once
// System notifications shown on behalf of the app, and the user's answers to them. An answer (a
// click on the notification or on one of its actions) becomes a `NotificationResponse` that reaches
// the UI thread through the event inbox and bus (bus.h); a dismissed or expired notification gives
// none. One listener of the notification service collects every answer.
//
// The program installs the desktop's notification service (on this platform its notification
// server over D-Bus), tests their own; the app's identity is its `app_name` and, as the
// desktop-entry hint, its `app_id`, never another program's.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/platform/desktop_notifications.h"
#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace vorl::use {

// Hints the desktop's presentation does not use; kept for callers that fill them.
struct PresentationHints {
  std::uint32_t kind = 0;
  std::uint32_t value = 0;
  std::uint32_t number = 0;
  std::uint8_t flag = 0;
};

struct Notification {
  std::vector<std::pair<std::string, std::string>> actions;  // (identifier, label), in order
  std::string title;
  std::optional<std::string> id;  // generated when absent
  std::optional<std::string> body;
  std::optional<std::string> payload;                           // given back in the answer
  std::optional<std::pair<std::string, std::string>> category;  // not shown
  std::optional<std::string> app_name;                          // the executable's name when absent
  std::optional<std::string> app_id;  // the desktop-entry name, when the app has one
  PresentationHints presentation_hints;
  std::optional<std::string> app_icon;  // an absolute file path or an icon name
};

struct NotificationResponse {
  std::string id;
  std::optional<std::string> action;  // absent for a click on the notification itself
  std::optional<std::string> payload;
  friend bool operator==(const NotificationResponse&, const NotificationResponse&) = default;
};

// "notification-" + the nanoseconds since 1970 in lowercase hexadecimal + "-" + the next value of
// a process-wide counter (from 0), so two identifiers made at the same instant still differ.
std::string generate_notification_id(std::uint64_t nanoseconds_since_1970);

// Shows the notification (any thread); the error text of the notification service when it could
// not be shown, or "no notification service is installed". The answer is pushed with
// `push_notification_response`.
std::expected<void, std::string> spawn_notification_thread(Notification notification);

// The same, with the caller's own handler of the answer in place of the response: it runs on the
// service's thread, at most once; `id` and `payload` are not used.
std::expected<void, std::string> spawn_notification_thread(
    Notification notification, fw::platform::NotificationActivated on_activated);

// Sets the process's notification service; null removes it.
void set_notification_service(std::shared_ptr<fw::platform::DesktopNotifications> service);

// Queues an answer from any thread.
void push_notification_response(NotificationResponse response);

// Every answer delivered so far. The first call starts the delivery.
Signal<std::vector<NotificationResponse>> notification_responses_list(fw::App& app);

// Appends the answer to the list, then publishes it (UI thread, inside an update).
void deliver_notification_response(NotificationResponse response, fw::App& app);

}  // namespace vorl::use
