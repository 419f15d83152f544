/*
 * Shows a file in the desktop's file manager over D-Bus, and opens its folder instead when the bus
 * is unreachable or the call fails. The path is checked first, then the request is sent without
 * waiting, and a watcher handles the reply later.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QUrl>
#include <system_error>

#include "framework/platform/path_reveal.h"
#include "framework/platform/url_opener.h"

namespace fw::platform {
namespace {

namespace fs = std::filesystem;

// A file manager being started on demand by the bus may take a while to answer.
constexpr int kShowItemsTimeoutMs = 10'000;

QString file_url_text(const fs::path& path) {
  // Fully encoded, so a space in a name becomes %20.
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded);
}

bool open_folder_of(const fs::path& path) {
  return open_url_on_desktop(file_url_text(path.parent_path()).toStdString());
}

QDBusConnection bus_at(const std::optional<std::string>& address) {
  if (!address) return QDBusConnection::sessionBus();
  const QString text = QString::fromStdString(*address);
  // The connection's name includes the address, so different buses get different names.
  return QDBusConnection::connectToBus(text, QStringLiteral("velpra-reveal ") + text);
}

}  // namespace

// True means that the request was sent, not that anything was shown; without a bus it is the
// result of opening the folder.
bool reveal_path_on_desktop(const fs::path& path, const std::optional<std::string>& bus_address) {
  if (QCoreApplication::instance() == nullptr) return false;
  std::error_code error;
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  // A trailing slash leaves no file name: "/a/b/" becomes "/a/b", so that its parent is "/a" and
  // not the folder itself.
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  if (error || !fs::exists(absolute, error)) return false;
  QDBusConnection bus = bus_at(bus_address);
  if (!bus.isConnected()) return open_folder_of(absolute);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{file_url_text(absolute)} << QString();
  // Answered on the UI thread's loop, so the click never waits for the file manager.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs),
                                              QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [absolute](QDBusPendingCallWatcher* done) {
                     // The path is captured by value because the function has long returned. An
                     // error covers a refusal, a timeout and no file manager at all.
                     if (done->isError()) open_folder_of(absolute);
                     done->deleteLater();
                   });
  return true;
}

}  // namespace fw::platform
