/*
 * Asks the desktop portal over D-Bus to show a save dialog and turns its Response signal into a
 * SaveDialogAnswer. ask() opens the bus and the listener thread on first use, queues call() onto
 * that thread and returns a receiver without waiting for the user. call() listens on the request's
 * object path before it sends SaveFile; the later signal reaches answered(), which finds the
 * waiting sender by that path, stops listening and delivers what answer_of() made of it. The
 * waiting map and the token counter stay on the listener thread, so just the start is locked.
 */
#include "framework/platform/qt/portal_save_dialog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <map>
#include <mutex>

#include "framework/platform/qt/detail/dbus_signal_catcher.h"

// The portal's filter: a name and its rules, (sa(us)); a rule of kind 0 is a glob pattern.
struct PortalFilterRule {
  uint kind = 0;
  QString pattern;
};
struct PortalFilter {
  QString name;
  QList<PortalFilterRule> rules;
};
// Lets the structs travel in a QVariant. The stream operators below are found through their
// argument types, so they stay in the global namespace beside the structs.
Q_DECLARE_METATYPE(PortalFilterRule)
Q_DECLARE_METATYPE(PortalFilter)

QDBusArgument& operator<<(QDBusArgument& out, const PortalFilterRule& rule) {
  // The structure markers give the signature (us); without them the two values would be sent as
  // loose arguments.
  out.beginStructure();
  out << rule.kind << rule.pattern;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilterRule& rule) {
  // Fields are read in the order they were written, since D-Bus carries no field names.
  in.beginStructure();
  in >> rule.kind >> rule.pattern;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& filter) {
  out.beginStructure();
  out << filter.name << filter.rules;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilter& filter) {
  in.beginStructure();
  in >> filter.name >> filter.rules;
  in.endStructure();
  return in;
}

namespace fw::platform {

// Failed leaves the switch and shares the last return, which also covers a value outside the enum.
std::string display(const SaveDialogError& error) {
  switch (error.kind) {
    case SaveDialogErrorKind::NoDialog:
      return "no save dialog: " + error.detail;
    case SaveDialogErrorKind::Failed:
      break;
  }
  return "the save dialog failed: " + error.detail;
}

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Limits the wait for the reply to SaveFile, not the time the user takes: the choice comes later,
// as a signal.
constexpr int kPortalCallTimeoutMs = 5000;

QString portal_text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Errors that mean nobody serves the portal here.
bool no_portal(const QString& error_name) {
  // Silence counts as absence too: a portal that doesn't reply in time gives NoDialog. An error
  // name not listed here becomes Failed in call().
  return error_name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         error_name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
         error_name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
         error_name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
         error_name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
         error_name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

// The folder and the filter are left out when the request has none. The token must be the one
// call() built its path from, or the answer would arrive where nobody listens.
QVariantMap save_options(const SaveDialogRequest& request, const QString& token) {
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("current_name"), portal_text(request.suggested_name));
  if (!request.start_folder.empty()) {
    // A byte string with its terminating zero, as the portal wants paths.
    QByteArray folder(request.start_folder.c_str());
    // The zero must count in the array's size to be sent: "/tmp" goes out as 5 bytes, not 4.
    folder.append('\0');
    options.insert(QStringLiteral("current_folder"), folder);
  }
  if (!request.extension.empty()) {
    // Extension "cbz" with no label gives a filter named "cbz" with the one pattern "*.cbz".
    PortalFilter filter{
        request.filter_label.empty() ? portal_text(request.extension)
                                     : portal_text(request.filter_label),
        {PortalFilterRule{0, QStringLiteral("*.") + portal_text(request.extension)}}};
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<PortalFilter>{filter}));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
  }
  return options;
}

// Three outcomes: a path, an empty optional when the user cancelled (code 1), or an error. The
// errors leave the kind at its default, which the tests expect to be Failed.
SaveDialogAnswer answer_of(const QDBusMessage& response) {
  const auto args = response.arguments();
  if (args.size() < 2) return std::unexpected(SaveDialogError{.detail = "an empty answer"});
  const uint code = args.at(0).toUInt();
  if (code == 1) return std::optional<std::filesystem::path>();
  if (code != 0) return std::unexpected(SaveDialogError{.detail = "the dialog was ended"});
  // The nested map arrives still marshalled, so it is unpacked with qdbus_cast before its keys can
  // be read.
  const auto results = qdbus_cast<QVariantMap>(args.at(1).value<QDBusArgument>());
  const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
  if (uris.isEmpty()) return std::unexpected(SaveDialogError{.detail = "no file was chosen"});
  const QUrl url(uris.first());
  if (!url.isLocalFile())
    return std::unexpected(SaveDialogError{.detail = "the chosen file is not on this machine"});
  return std::optional<std::filesystem::path>(url.toLocalFile().toStdString());
}

class PortalSaveDialogs final : public SaveDialogs {
 public:
  // Qt keeps connection names for the whole process and would hand a second object the first one's
  // connection, so a counter makes the name unique.
  explicit PortalSaveDialogs(std::optional<std::string> address) : address_(std::move(address)) {
    static std::atomic<int> count{0};
    connection_name_ = QStringLiteral("vorl-save-dialog-%1").arg(count.fetch_add(1));
  }

  ~PortalSaveDialogs() override {
    detail::stop_dbus_listener(thread_, catcher_, address_.has_value(), connection_name_);
  }

  // A failed start is sent through the receiver as well, so callers handle errors in one place.
  OneshotReceiver<SaveDialogAnswer> ask(const SaveDialogRequest& request) override {
    auto [sender, receiver] = oneshot<SaveDialogAnswer>();
    if (auto started = start(); !started) {
      sender.send(std::unexpected(started.error()));
      // A structured binding is not moved implicitly on return, so the move is spelled out.
      return std::move(receiver);
    }
    // Shared, so that the queued lambda, call() and the waiting map can hold the same sender.
    auto shared = std::make_shared<OneshotSender<SaveDialogAnswer>>(std::move(sender));
    // Runs on the catcher's thread. The request is captured by copy because the caller's reference
    // may be gone by then.
    QMetaObject::invokeMethod(catcher_.get(), [this, request, shared] { call(request, shared); });
    return std::move(receiver);
  }

 private:
  using Pending = std::shared_ptr<OneshotSender<SaveDialogAnswer>>;

  // Looks up the connection start() opened under this name; it opens no new one.
  QDBusConnection connection() const {
    if (address_) return QDBusConnection(connection_name_);
    return QDBusConnection::sessionBus();
  }

  // Does its work once. The members are set last, so after a failure the next ask() tries again.
  std::expected<void, SaveDialogError> start() {
    std::lock_guard lock(mutex_);
    if (thread_) return {};
    if (QCoreApplication::instance() == nullptr)
      return std::unexpected(
          SaveDialogError{SaveDialogErrorKind::NoDialog, "D-Bus needs the Qt application object"});
    // QtDBus can marshal the filters in save_options() only once these types are registered.
    qDBusRegisterMetaType<PortalFilterRule>();
    qDBusRegisterMetaType<QList<PortalFilterRule>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();
    auto bus = address_ ? QDBusConnection::connectToBus(portal_text(*address_), connection_name_)
                        : QDBusConnection::sessionBus();
    if (!bus.isConnected())
      return std::unexpected(
          SaveDialogError{SaveDialogErrorKind::NoDialog, bus.lastError().message().toStdString()});
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("save-dialog"));
    auto catcher = std::make_unique<detail::DBusSignalCatcher>(
        [this](const QDBusMessage& message) { answered(message); });
    catcher->moveToThread(thread.get());
    thread->start();
    thread_ = std::move(thread);
    catcher_ = std::move(catcher);
    return {};
  }

  // On the listener thread: one request, from its call to its answer.
  void call(const SaveDialogRequest& request, const Pending& pending) {
    auto bus = connection();
    const QString token = QStringLiteral("velpra%1").arg(next_token_++);
    // The portal answers on a path made of our bus name and the token; listen there first so an
    // answer cannot come before we listen.
    QString sender_name = bus.baseService().mid(1);
    // A bus name ":1.42" loses its colon and becomes "1_42", so the first request's path ends in
    // "1_42/velpra0".
    sender_name.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender_name, token);
    watch(bus, path, pending);
    auto message =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kChooserInterface, "SaveFile");
    message << portal_text(request.parent_window) << portal_text(request.title)
            << save_options(request, token);
    // Blocks the listener thread, so a signal that comes in meanwhile is handled after call()
    // returns.
    const auto reply = bus.call(message, QDBus::Block, kPortalCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      // No dialog was started, so no signal will remove this entry later.
      unwatch(bus, path);
      pending->send(std::unexpected(SaveDialogError{no_portal(reply.errorName())
                                                        ? SaveDialogErrorKind::NoDialog
                                                        : SaveDialogErrorKind::Failed,
                                                    reply.errorMessage().toStdString()}));
      return;
    }
    // An older portal may answer on a path of its own choosing.
    const auto handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // An empty handle means the reply carried no path; the predicted one then stays watched.
    if (!handle.isEmpty() && handle != path) {
      unwatch(bus, path);
      watch(bus, handle, pending);
    }
  }

  void watch(QDBusConnection& bus, const QString& path, const Pending& pending) {
    waiting_.insert_or_assign(path, pending);
    bus.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), catcher_.get(),
                SLOT(deleteLater()));
  }

  void unwatch(QDBusConnection& bus, const QString& path) {
    waiting_.erase(path);
    bus.disconnect(kPortalService, path, kRequestInterface, QStringLiteral("Response"),
                   catcher_.get(), SLOT(deleteLater()));
  }

  void answered(const QDBusMessage& message) {
    const auto found = waiting_.find(message.path());
    // Nobody waits on this path, or its answer was already delivered.
    if (found == waiting_.end()) return;
    // Copied first: unwatch() erases the map entry that `found` points to.
    auto pending = found->second;
    auto bus = connection();
    unwatch(bus, message.path());
    pending->send(answer_of(message));
  }

  std::optional<std::string> address_;
  QString connection_name_;
  std::mutex mutex_;  // guards the start
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<detail::DBusSignalCatcher> catcher_;
  // Listener thread only.
  std::map<QString, Pending> waiting_;
  int next_token_ = 0;
};

}  // namespace

std::shared_ptr<SaveDialogs> make_portal_save_dialogs(std::optional<std::string> bus_address) {
  return std::make_shared<PortalSaveDialogs>(std::move(bus_address));
}

// One instance for the process, made on first use; it touches the bus only at the first ask().
std::shared_ptr<SaveDialogs> desktop_save_dialogs() {
  static const std::shared_ptr<SaveDialogs> dialogs = make_portal_save_dialogs();
  return dialogs;
}

}  // namespace fw::platform
