/*
 * Sends notifications with blocking D-Bus calls on the caller's thread and takes the server's
 * signals on a listener thread. The first show connects, starts that thread and subscribes, and
 * only then is Notify sent, so that no answer is missed. The identifier in the reply then ties the
 * callback to the signals in a table that both threads share under its own lock. An answer and its
 * registration may come in either order, and whichever comes second settles the notification.
 */
#include "framework/platform/qt/dbus_notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "framework/platform/qt/detail/dbus_signal_catcher.h"

namespace fw::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;
// Answers that came before their notification was registered (the server may answer before its
// reply to Notify is read), and answers to other programs' notifications, which every listener
// of the bus sees.
constexpr std::size_t kEarlyAnswers = 64;

QString qt_text(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

using SignalCatcher = detail::DBusSignalCatcher;

struct Answer {
  bool activated = false;
  std::optional<std::string> action;
};

// The notifications waiting for an answer, by the server's identifier. One never answered keeps
// waiting: a click on it may still come.
class Waiting {
 public:
  // Takes the callback out of the table under the lock and runs it after the lock is released, so
  // a callback may show another notification without a deadlock. As the entry is gone, a second
  // answer to the same identifier calls nothing.
  void answer(std::uint32_t id, Answer answer) {
    NotificationActivated callback;
    {
      std::lock_guard lock(mutex_);
      auto found = by_id_.find(id);
      if (found == by_id_.end()) {
        early_.emplace_back(id, std::move(answer));
        if (early_.size() > kEarlyAnswers) early_.pop_front();
        return;
      }
      callback = std::move(found->second);
      by_id_.erase(found);
    }
    if (answer.activated && callback) callback(std::move(answer.action));
  }

  // Looks for an early answer and registers under one lock, so no answer can slip in between the
  // two steps. With an early answer the callback runs here, on the caller's thread, or is dropped
  // if the notification was closed.
  void wait_for(std::uint32_t id, NotificationActivated callback) {
    std::optional<Answer> early;
    {
      std::lock_guard lock(mutex_);
      // The oldest match wins: if a click and the close after it both came early, the click
      // counts.
      for (auto it = early_.begin(); it != early_.end(); ++it) {
        if (it->first == id) {
          early = std::move(it->second);
          early_.erase(it);
          break;
        }
      }
      if (!early) {
        // A server may use an identifier again; the newer notification then takes the place of the
        // older one.
        by_id_.insert_or_assign(id, std::move(callback));
        return;
      }
    }
    if (early->activated && callback) callback(std::move(early->action));
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, NotificationActivated> by_id_;
  std::deque<std::pair<std::uint32_t, Answer>> early_;
};

// The body as plain text for a server that reads markup in it.
QString escaped_body(const std::string& body) {
  QString out;
  out.reserve(static_cast<qsizetype>(body.size()));
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  for (const QChar c : qt_text(body)) {
    if (c == QLatin1Char('&')) {
      out += QLatin1String("&amp;");
    } else if (c == QLatin1Char('<')) {
      out += QLatin1String("&lt;");
    } else if (c == QLatin1Char('>')) {
      out += QLatin1String("&gt;");
    } else {
      out += c;
    }
  }
  return out;
}

// Runs on the listener thread. A click and a close both end the wait, but only a click sets
// activated, so a close drops the callback without calling it.
void take_signal(Waiting& waiting, const QDBusMessage& message) {
  const auto args = message.arguments();
  if (args.isEmpty()) return;
  const auto id = args.at(0).toUInt();
  if (message.member() == QLatin1String("ActionInvoked") && args.size() >= 2) {
    const auto key = args.at(1).toString();
    std::optional<std::string> action;
    // "default" is the key of a click on the notification itself.
    if (!key.isEmpty() && key != QLatin1String("default")) action = key.toStdString();
    waiting.answer(id, Answer{true, std::move(action)});
  } else if (message.member() == QLatin1String("NotificationClosed")) {
    waiting.answer(id, Answer{});
  }
}

class DBusNotifications final : public DesktopNotifications {
 public:
  explicit DBusNotifications(std::optional<std::string> address) : address_(std::move(address)) {
    // Qt keeps connections by name for the whole process, and connecting under a name in use gives
    // back the existing connection. The counter gives each object a name of its own.
    static std::atomic<int> count{0};
    connection_name_ = QStringLiteral("vorl-notifications-%1").arg(count.fetch_add(1));
  }

  ~DBusNotifications() override {
    detail::stop_dbus_listener(thread_, catcher_, address_.has_value(), connection_name_);
  }

  std::expected<void, std::string> show(const DesktopNotification& notification,
                                        NotificationActivated on_activated) override {
    if (auto started = start(); !started) return started;
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // Actions go as a flat list of key and label pairs. The first pair, with an empty label, asks
    // for clicks on the notification itself.
    QStringList actions{QStringLiteral("default"), QString()};
    for (const auto& [id, label] : notification.actions) actions << qt_text(id) << qt_text(label);
    QVariantMap hints;
    if (notification.desktop_entry) {
      hints.insert(QStringLiteral("desktop-entry"), qt_text(*notification.desktop_entry));
    }
    const QString body =
        reads_body_markup() ? escaped_body(notification.body) : qt_text(notification.body);
    // The C++ types set the D-Bus signature, hence 0U and qint32. Zero replaces no earlier
    // notification, and -1 leaves the time on screen to the server.
    call << qt_text(notification.app_name) << 0U << qt_text(notification.app_icon)
         << qt_text(notification.title) << body << actions << hints << qint32(-1);
    const auto reply = connection().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      return std::unexpected(reply.errorMessage().toStdString());
    }
    bool ok = false;
    // An empty reply leaves ok false, as does a first argument that is no number.
    const auto id = reply.arguments().isEmpty() ? 0U : reply.arguments().at(0).toUInt(&ok);
    if (!ok) return std::unexpected(std::string("the notification server gave no identifier"));
    waiting_->wait_for(id, std::move(on_activated));
    return {};
  }

 private:
  // Looks the named connection up and does not open it, so start() must have succeeded before.
  QDBusConnection connection() const {
    if (address_) return QDBusConnection(connection_name_);
    return QDBusConnection::sessionBus();
  }

  // Asked once per service: whether the server reads markup in bodies. While no server answers it
  // is taken to read it (and asked again next time), so outside text is never shown as markup.
  bool reads_body_markup() {
    // Held through the call, so two shows at once ask the server only once. The mutex is not
    // recursive: start() has to release it first.
    std::lock_guard lock(mutex_);
    if (body_markup_) return *body_markup_;
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
    const auto reply = connection().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return true;
    body_markup_ = reply.arguments().at(0).toStringList().contains(QStringLiteral("body-markup"));
    return *body_markup_;
  }

  std::expected<void, std::string> start() {
    std::lock_guard lock(mutex_);
    // thread_ is set only once both signals are connected, so a start that failed is tried again
    // by the next show.
    if (thread_) return {};
    if (QCoreApplication::instance() == nullptr) {
      return std::unexpected(std::string("D-Bus needs the Qt application object"));
    }
    auto bus = address_ ? QDBusConnection::connectToBus(qt_text(*address_), connection_name_)
                        : QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::unexpected(bus.lastError().message().toStdString());
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("notification"));
    // The catcher shares ownership of the table, so a signal being handled never depends on this
    // object's lifetime.
    auto catcher = std::make_unique<SignalCatcher>(
        [waiting = waiting_](const QDBusMessage& message) { take_signal(*waiting, message); });
    catcher->moveToThread(thread.get());
    thread->start();
    for (const char* name : {"ActionInvoked", "NotificationClosed"}) {
      if (!bus.connect(kService, kPath, kInterface, QString::fromLatin1(name), catcher.get(),
                       SLOT(deleteLater()))) {
        // A QThread destroyed while it runs ends the program, so it is stopped before the locals
        // are released.
        thread->quit();
        thread->wait();
        return std::unexpected(bus.lastError().message().toStdString());
      }
    }
    thread_ = std::move(thread);
    catcher_ = std::move(catcher);
    return {};
  }

  std::optional<std::string> address_;
  QString connection_name_;
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
  // Guards the three fields below in start() and reads_body_markup(); the table has its own lock,
  // so answers never wait for a blocking call.
  std::mutex mutex_;
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<SignalCatcher> catcher_;
  std::optional<bool> body_markup_;
};

}  // namespace

// Touches no bus yet: one that can't be reached is reported by the first show.
std::shared_ptr<DesktopNotifications> make_dbus_notifications(
    std::optional<std::string> bus_address) {
  return std::make_shared<DBusNotifications>(std::move(bus_address));
}

std::expected<void, std::string> show_dbus_notification_once(
    const DesktopNotification& notification) {
  // QCoreApplication keeps references to argc and argv, so they must outlive it.
  static int argc = 1;
  static char name[] = "notification";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> stand_in;
  if (QCoreApplication::instance() == nullptr)
    stand_in = std::make_unique<QCoreApplication>(argc, argv);
  // The temporary is destroyed at the end of this statement, which stops its listener while the
  // application object still exists.
  auto shown =
      DBusNotifications(std::nullopt).show(notification, [](std::optional<std::string>) {});
  return shown;
}

}  // namespace fw::platform
