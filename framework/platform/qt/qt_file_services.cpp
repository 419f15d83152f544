// The Qt side of the file services: user folders, the Trash and folder watches.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <mutex>

#include "base/text/utf8.h"
#include "framework/platform/folder_watch.h"
#include "framework/platform/trash.h"
#include "framework/platform/user_folders.h"

namespace fw::platform {

namespace {

std::optional<std::string> location(QStandardPaths::StandardLocation which) {
  QString path = QStandardPaths::writableLocation(which);
  if (path.isEmpty()) return std::nullopt;
  return QFile::encodeName(path).toStdString();
}

}  // namespace

UserFolders user_folders() {
  return UserFolders{
      .home = location(QStandardPaths::HomeLocation),
      .desktop = location(QStandardPaths::DesktopLocation),
      .documents = location(QStandardPaths::DocumentsLocation),
      .downloads = location(QStandardPaths::DownloadLocation),
      .pictures = location(QStandardPaths::PicturesLocation),
  };
}

std::expected<std::string, std::string> move_to_trash(const std::string& path) {
  // Qt holds names as text: a name that is not UTF-8 would reach the Trash under another name.
  if (!velpra::text::is_valid_utf8(path)) {
    return std::unexpected(
        std::string("The Trash cannot take an entry whose path is not valid UTF-8."));
  }
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.moveToTrash()) {
    QString message = file.errorString();
    if (message.isEmpty()) message = QStringLiteral("The entry could not be moved to the Trash.");
    return std::unexpected(message.toStdString());
  }
  return QFile::encodeName(file.fileName()).toStdString();
}

namespace {

// One thread with an event loop hosts every watcher: inotify notices need a loop, and the UI
// thread's may not run (tests, shutdown).
class WatchThread {
 public:
  WatchThread() {
    thread_.setObjectName(QStringLiteral("fw-folder-watch"));
    thread_.start();
    context_.moveToThread(&thread_);
  }
  ~WatchThread() {
    thread_.quit();
    thread_.wait();
  }
  QObject* context() { return &context_; }
  bool on_thread() const { return QThread::currentThread() == &thread_; }

 private:
  QThread thread_;
  QObject context_;
};

WatchThread& watch_thread() {
  static WatchThread* thread = new WatchThread();  // lives until exit; never joined mid-callback
  return *thread;
}

struct WatchState {
  std::mutex mutex;
  bool alive = true;
  std::function<void(std::vector<std::string>)> on_change;
  QFileSystemWatcher* watcher = nullptr;  // owned by the watch thread
};

}  // namespace

std::shared_ptr<void> watch_folder(const std::string& dir,
                                   std::function<void(std::vector<std::string>)> on_change) {
  // Watchers need Qt's event loops, which need the Qt application.
  if (QCoreApplication::instance() == nullptr) return nullptr;
  auto state = std::make_shared<WatchState>();
  state->on_change = std::move(on_change);
  auto& thread = watch_thread();
  bool ok = false;
  auto install = [&] {
    auto* watcher = new QFileSystemWatcher();
    if (!watcher->addPath(QFile::decodeName(QByteArray::fromStdString(dir)))) {
      delete watcher;
      return;
    }
    std::weak_ptr<WatchState> weak = state;
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher,
                     [weak](const QString& path) {
                       auto s = weak.lock();
                       if (!s) return;
                       std::lock_guard lock(s->mutex);
                       if (s->alive) s->on_change({QFile::encodeName(path).toStdString()});
                     });
    state->watcher = watcher;
    ok = true;
  };
  if (thread.on_thread()) {
    install();
  } else {
    QMetaObject::invokeMethod(thread.context(), install, Qt::BlockingQueuedConnection);
  }
  if (!ok) return nullptr;
  return std::shared_ptr<void>(state.get(), [state](void*) {
    {
      std::lock_guard lock(state->mutex);
      state->alive = false;
      state->on_change = nullptr;
    }
    QMetaObject::invokeMethod(watch_thread().context(), [state] { delete state->watcher; });
  });
}

}  // namespace fw::platform
