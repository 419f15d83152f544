/*
 * Turns a chooser request into a D-Bus call to the desktop portal, and the Response signal that
 * comes later into a ChooserAnswer. ask() runs on the caller's thread: it starts the listener on
 * first use, queues call() on the catcher's thread and returns a receiver at once. call() enters
 * the request's object path in waiting_ and sends the message; answered() finds that entry by the
 * signal's path, removes it and sends what answer_of() reads. Since waiting_ is touched only on
 * the listener thread it has no lock. Errors travel through the same receiver as choices.
 */
#include "framework/platform/qt/portal_file_chooser.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <map>
#include <mutex>

#include "base/url/file_url.h"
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
Q_DECLARE_METATYPE(PortalFilterRule)
Q_DECLARE_METATYPE(PortalFilter)

QDBusArgument& operator<<(QDBusArgument& out, const PortalFilterRule& rule) {
  // The order of the fields is the wire format: a uint and then a string inside one structure give
  // (us).
  out.beginStructure();
  out << rule.kind << rule.pattern;
  out.endStructure();
  return out;
}
// The chooser itself only writes filters, but qDBusRegisterMetaType needs both directions for a
// type.
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilterRule& rule) {
  in.beginStructure();
  in >> rule.kind >> rule.pattern;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& filter) {
  out.beginStructure();
  // The rules go out as an array of (us), which makes the whole structure (sa(us)).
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
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Limits how long one blocking call may hold the listener thread. The user's time in the dialog
// does not count, because the choice comes later as a signal. A folder request makes two calls, so
// it can wait twice this long.
constexpr int kPortalCallTimeoutMs = 5000;
// The first version of the interface that can choose folders.
constexpr uint kFolderVersion = 3;

// Bytes that are not valid UTF-8 become replacement characters here, so this is for labels, names
// and patterns; the start folder goes out as raw bytes instead.
QString portal_text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// For whatever goes wrong before the portal has accepted a request; failed() is for an answer that
// came but cannot be used.
ChooserError unavailable(std::string detail) {
  return ChooserError{ChooserErrorKind::Unavailable, std::move(detail)};
}

ChooserError failed(std::string detail) {
  return ChooserError{ChooserErrorKind::Failed, std::move(detail)};
}

// Builds the option map for both methods. An empty text, folder or filter list leaves its key out,
// so the portal applies its own default. The token must be the one call() used for the path it
// listens on.
QVariantMap chooser_options(const FileChooserRequest& request, const QString& token) {
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("modal"), request.modal);
  if (!request.accept_label.empty())
    options.insert(QStringLiteral("accept_label"), portal_text(request.accept_label));
  if (request.save) {
    if (!request.suggested_name.empty())
      options.insert(QStringLiteral("current_name"), portal_text(request.suggested_name));
  } else {
    // These two keys belong to opening only; a save ignores the request's multiple and pick.
    options.insert(QStringLiteral("multiple"), request.multiple);
    if (request.pick == ChooserPick::Folders) options.insert(QStringLiteral("directory"), true);
  }
  if (!request.start_folder.empty()) {
    // A byte string with its terminating zero, as the portal wants paths.
    const std::string& native = request.start_folder.native();
    QByteArray folder(native.data(), static_cast<qsizetype>(native.size()));
    folder.append('\0');
    options.insert(QStringLiteral("current_folder"), folder);
  }
  if (!request.filters.empty()) {
    QList<PortalFilter> filters;
    for (const auto& filter : request.filters) {
      PortalFilter out{portal_text(filter.name), {}};
      for (const auto& pattern : filter.patterns)
        out.rules.push_back(PortalFilterRule{0, portal_text(pattern)});
      filters.push_back(std::move(out));
    }
    // The portal takes the chosen filter itself, not its index, so an equal copy from the list is
    // sent. With two filters, index 0 sends the first one, while index 2 is out of range and the
    // key is left out.
    if (request.current_filter && *request.current_filter < std::size_t(filters.size()))
      options.insert(QStringLiteral("current_filter"),
                     QVariant::fromValue(filters.at(qsizetype(*request.current_filter))));
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
  }
  return options;
}

// The local path a chosen URI names, with the bytes of its name as they are.
std::optional<std::filesystem::path> chosen_path(const QString& uri) {
  // Percent escapes are decoded to plain bytes and not read as text: caf%E9.cbz gives a name with
  // the single byte E9, even though that is not UTF-8.
  const QByteArray text = uri.toUtf8();
  auto url = velpra::url::parse(std::string_view(text.constData(), std::size_t(text.size())));
  if (!url) return std::nullopt;
  auto path = velpra::url::path_from_file_url(*url);
  if (!path) return std::nullopt;
  return std::filesystem::path(std::move(*path));
}

// There are three outcomes: code 0 gives the list of paths, possibly empty; code 1, a cancel,
// gives an empty optional, which is still a value; any other code is an error.
ChooserAnswer answer_of(const QDBusMessage& response) {
  const auto args = response.arguments();
  if (args.size() < 2) return std::unexpected(failed("an empty answer"));
  const uint code = args.at(0).toUInt();
  if (code == 1) return std::optional<std::vector<std::filesystem::path>>();
  if (code != 0) return std::unexpected(failed("the chooser ended the request"));
  // A map nested in a message arrives still packed as a QDBusArgument and has to be cast before
  // its keys can be read.
  const auto results = qdbus_cast<QVariantMap>(args.at(1).value<QDBusArgument>());
  std::vector<std::filesystem::path> paths;
  for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
    auto path = chosen_path(uri);
    // One URI without a local path fails the whole answer, so the caller never gets a partial
    // selection.
    if (!path) return std::unexpected(failed("the chosen file is not on this machine"));
    paths.push_back(std::move(*path));
  }
  return std::optional(std::move(paths));
}

class PortalFileChooser final : public FileChooser {
 public:
  explicit PortalFileChooser(std::optional<std::string> address) : address_(std::move(address)) {
    // QtDBus finds connections by name across the process, so each chooser takes its own number;
    // two choosers on different addresses would otherwise share one connection.
    static std::atomic<int> count{0};
    connection_name_ = QStringLiteral("vorl-file-chooser-%1").arg(count.fetch_add(1));
  }

  ~PortalFileChooser() override {
    // This comes before the members are destroyed, because the listener thread works with them
    // through the captured this.
    detail::stop_dbus_listener(thread_, catcher_, address_.has_value(), connection_name_);
  }

  OneshotReceiver<ChooserAnswer> ask(const FileChooserRequest& request) override {
    auto [sender, receiver] = oneshot<ChooserAnswer>();
    // Decided before start(), so this answer needs neither a bus nor a Qt application.
    if (!request.save && request.pick == ChooserPick::FilesAndFolders) {
      sender.send(std::unexpected(
          unavailable("the desktop's chooser offers files or folders, not both at once")));
      return std::move(receiver);
    }
    if (auto started = start(); !started) {
      sender.send(std::unexpected(started.error()));
      return std::move(receiver);
    }
    // The sender is shared because the queued call and the entry in waiting_ both hold it. The
    // request is copied into the lambda, as the caller's object may be gone when it runs.
    auto shared = std::make_shared<OneshotSender<ChooserAnswer>>(std::move(sender));
    QMetaObject::invokeMethod(catcher_.get(), [this, request, shared] { call(request, shared); });
    return std::move(receiver);
  }

 private:
  using Pending = std::shared_ptr<OneshotSender<ChooserAnswer>>;

  // Looks up by name the connection that start() opened, so it is valid only after a successful
  // start.
  QDBusConnection connection() const {
    if (address_) return QDBusConnection(connection_name_);
    return QDBusConnection::sessionBus();
  }

  // Runs under the lock so that two threads asking at once start one listener. thread_ is set only
  // at the end, so a failed start leaves it empty and the next ask() tries again.
  std::expected<void, ChooserError> start() {
    std::lock_guard lock(mutex_);
    if (thread_) return {};
    if (QCoreApplication::instance() == nullptr)
      return std::unexpected(unavailable("D-Bus needs the Qt application object"));
    // QtDBus must know these types before a QVariant holding them can be put into a message.
    qDBusRegisterMetaType<PortalFilterRule>();
    qDBusRegisterMetaType<QList<PortalFilterRule>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();
    auto bus = address_ ? QDBusConnection::connectToBus(portal_text(*address_), connection_name_)
                        : QDBusConnection::sessionBus();
    if (!bus.isConnected())
      return std::unexpected(unavailable(bus.lastError().message().toStdString()));
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("file-chooser"));
    auto catcher = std::make_unique<detail::DBusSignalCatcher>(
        [this](const QDBusMessage& message) { answered(message); });
    // Moved before the thread starts, so that the queued calls run on the listener thread.
    catcher->moveToThread(thread.get());
    thread->start();
    thread_ = std::move(thread);
    catcher_ = std::move(catcher);
    return {};
  }

  // The version of the portal's chooser interface; an error when nobody serves it.
  std::expected<uint, ChooserError> chooser_version(QDBusConnection& bus) {
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
    message << kChooserInterface << QStringLiteral("version");
    const auto reply = bus.call(message, QDBus::Block, kPortalCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
      return std::unexpected(unavailable(reply.errorMessage().toStdString()));
    // A reply without a usable number reads as 0, which is below kFolderVersion, so folders are
    // then refused.
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
  }

  // On the listener thread: one request, from its call to its answer. Any failure of the call
  // itself means nothing was shown: the chooser is unavailable for it.
  void call(const FileChooserRequest& request, const Pending& pending) {
    auto bus = connection();
    if (!request.save && request.pick == ChooserPick::Folders) {
      const auto version = chooser_version(bus);
      if (!version) {
        pending->send(std::unexpected(version.error()));
        return;
      }
      if (*version < kFolderVersion) {
        pending->send(std::unexpected(unavailable(
            "the desktop's chooser cannot choose folders (interface version " +
            std::to_string(*version) + ")")));
        return;
      }
    }
    const QString token = QStringLiteral("velpra%1").arg(next_token_++);
    // The portal answers on a path made of our bus name and the token; listen there first so an
    // answer cannot come before we listen.
    QString sender_name = bus.baseService().mid(1);
    sender_name.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender_name, token);
    watch(bus, path, pending);
    auto message = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kChooserInterface,
        request.save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    message << portal_text(request.parent_window) << portal_text(request.title)
            << chooser_options(request, token);
    const auto reply = bus.call(message, QDBus::Block, kPortalCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      unwatch(bus, path);
      pending->send(std::unexpected(unavailable(reply.errorMessage().toStdString())));
      return;
    }
    // An older portal may answer on a path of its own choosing.
    const auto handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // The answer will come under the returned handle, so the entry moves there; left under the
    // guessed path, it would never be found.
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
    // A signal for a path that is not waiting, such as a second Response to one request, is
    // dropped.
    if (found == waiting_.end()) return;
    // Copied before unwatch() erases the entry, which would otherwise take the sender with it.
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

std::shared_ptr<FileChooser> make_portal_file_chooser(std::optional<std::string> bus_address) {
  return std::make_shared<PortalFileChooser>(std::move(bus_address));
}

// One chooser for the whole process, made on the first call; its thread starts only with the first
// request.
std::shared_ptr<FileChooser> desktop_file_chooser() {
  static const std::shared_ptr<FileChooser> chooser = make_portal_file_chooser();
  return chooser;
}

}  // namespace fw::platform
