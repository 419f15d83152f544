#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/platform/url_opener.h"

namespace fw::platform {
namespace {

std::optional<QUrl> desktop_url(std::string_view url) {
  const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return std::nullopt;
  return parsed;
}

// The last line xdg-open wrote on its error stream, or its exit code.
std::string why_xdg_open_failed(QProcess& process) {
  const QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
  if (!said.isEmpty()) return said.split(QLatin1Char('\n')).last().trimmed().toStdString();
  if (process.exitStatus() == QProcess::CrashExit) return "xdg-open stopped unexpectedly";
  return "xdg-open ended with code " + std::to_string(process.exitCode());
}

}  // namespace

bool open_url_on_desktop(std::string_view url) {
  if (QGuiApplication::instance() == nullptr) return false;
  const auto parsed = desktop_url(url);
  if (!parsed) return false;
  if (QDesktopServices::openUrl(*parsed)) return true;
  // Platforms without desktop services of their own (offscreen, some minimal window managers):
  // xdg-open, started directly with the address as its one argument, never through a shell.
  return QProcess::startDetached(QStringLiteral("xdg-open"),
                                 {parsed->toString(QUrl::FullyEncoded)});
}

void open_url_on_desktop_reported(std::string_view url, UrlOpenReport report) {
  if (QGuiApplication::instance() == nullptr) return report("no desktop to ask");
  const auto parsed = desktop_url(url);
  if (!parsed) return report("the address does not parse");
  const QString xdg_open = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdg_open.isEmpty()) {
    if (QDesktopServices::openUrl(*parsed)) return report(std::nullopt);
    return report("no program on the desktop opens the address");
  }
  // Watched to its end, not detached, so that its failure is known. Never parented: the process
  // object outlives the application when xdg-open waits on the browser, and is not destroyed
  // then, so quitting never kills the browser it started.
  auto* process = new QProcess();
  auto pending = std::make_shared<UrlOpenReport>(std::move(report));
  const auto finish = [process, pending](std::optional<std::string> failure) {
    if (!*pending) return;
    const UrlOpenReport done = std::exchange(*pending, nullptr);
    done(std::move(failure));
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process,
                   [process, finish](int code, QProcess::ExitStatus status) {
                     if (status == QProcess::NormalExit && code == 0) return finish(std::nullopt);
                     finish(why_xdg_open_failed(*process));
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [finish](QProcess::ProcessError error) {
                     if (error == QProcess::FailedToStart) finish("xdg-open could not start");
                   });
  process->setStandardOutputFile(QProcess::nullDevice());
  process->start(xdg_open, {parsed->toString(QUrl::FullyEncoded)});
}

}  // namespace fw::platform
