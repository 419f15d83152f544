#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include "framework/platform/url_opener.h"

namespace fw::platform {

bool open_url_on_desktop(std::string_view url) {
  if (QGuiApplication::instance() == nullptr) return false;
  const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
  if (QDesktopServices::openUrl(parsed)) return true;
  // Platforms without desktop services of their own (offscreen, some minimal window managers):
  // xdg-open, started directly with the address as its one argument, never through a shell.
  return QProcess::startDetached(QStringLiteral("xdg-open"),
                                 {parsed.toString(QUrl::FullyEncoded)});
}

}  // namespace fw::platform
