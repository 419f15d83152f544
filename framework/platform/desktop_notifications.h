#pragma once
// System notifications as the desktop shows them: a title, a text, action buttons, and the user's
// answer. The real service is the freedesktop notification server on the session bus
// (platform/qt/dbus_notifications.h), which the program installs; tests use their own.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fw::platform {

struct DesktopNotification {
  std::string app_name;                      // the application the desktop names
  std::optional<std::string> desktop_entry;  // its desktop-entry name, when it has one
  std::string title;
  std::string body;
  std::vector<std::pair<std::string, std::string>> actions;  // (identifier, label), in order
  std::string app_icon;  // an absolute file path or an icon name; empty for none
};

// The user's answer: nothing for a click on the notification itself, else the pressed action's
// identifier.
using NotificationActivated = std::function<void(std::optional<std::string> action)>;

// Shows notifications and reports their answers. Any thread.
class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;

  // Shows the notification, or gives the error text of why it could not be shown. `on_activated`
  // runs at most once, on a thread of the service's choosing, when the user clicks the
  // notification or one of its actions; a dismissed or expired notification calls nothing. The
  // body is plain text: a service whose desktop reads markup in bodies escapes it, so text from
  // outside never becomes a link or an image. The summary is never markup.
  virtual std::expected<void, std::string> show(const DesktopNotification& notification,
                                                NotificationActivated on_activated) = 0;
};

}  // namespace fw::platform
