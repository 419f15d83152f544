/*
 * Turns QtKeychain's asynchronous jobs into blocking read, write and erase calls for a
 * SecretStore. Each call goes through ask(), which has a job started on the application's thread
 * and takes its Answer from a promise shared with the job's finished handler. A caller on that
 * thread runs a local event loop in the meantime; a caller on another thread queues the start and
 * blocks, so the application's event loop has to be running then. The callbacks finally reduce the
 * Answer to an optional, a bool or nothing.
 */
#include "src/ui/credentials/keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <future>
#include <memory>

#include "src/log/log_file.h"

namespace velpra::ui::credentials {
namespace {

enum class Verb { Read, Write, Erase };

// The defaults describe a timeout: ask() returns an untouched Answer when the wait ends without a
// result, and callers see it as an error.
struct Answer {
  QKeychain::Error error = QKeychain::OtherError;
  std::string error_text = "the keyring did not answer";
  QByteArray secret;  // read only
};

// The keyring's error texts name the key at most, never the secret.
void log_warning(std::string_view service, std::string_view message, const Answer& answer) {
  log::process_log().write("WARN velpra::ui::credentials: " + std::string(message) + " error=\"" +
                           answer.error_text + "\" service=\"" + std::string(service) + "\"\n");
}

// Every call that finds no keyring at all says so once.
Answer noted(std::string_view service, Answer answer) {
  if (answer.error == QKeychain::NoBackendAvailable) {
    log_warning(service, "no credential store", answer);
  }
  return answer;
}

std::unique_ptr<QKeychain::Job> make_job(const QString& service, Verb verb, const QString& key,
                                         const QByteArray& secret) {
  std::unique_ptr<QKeychain::Job> job;
  switch (verb) {
    case Verb::Read:
      job = std::make_unique<QKeychain::ReadPasswordJob>(service);
      break;
    case Verb::Write: {
      auto write = std::make_unique<QKeychain::WritePasswordJob>(service);
      // Stored as bytes, matching the binaryData() call that reads the secret back.
      write->setBinaryData(secret);
      job = std::move(write);
      break;
    }
    case Verb::Erase:
      job = std::make_unique<QKeychain::DeletePasswordJob>(service);
      break;
  }
  // Never a plain-text file in the keyring's place.
  job->setInsecureFallback(false);
  job->setAutoDelete(true);
  job->setKey(key);
  return job;
}

// Runs one job on the application's thread and waits for its answer.
Answer ask(std::string_view service, Verb verb, std::string_view key, std::string_view secret,
           std::chrono::milliseconds timeout) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr)
    return {.error = QKeychain::NoBackendAvailable, .error_text = "no application"};
  // Shared with the finished handler, because a job may still finish after the caller has timed
  // out and left; its late set_value then needs a live promise.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  // The lambda owns copies of the texts, since a queued start can run after a timed-out caller's
  // views have ended.
  auto start = [promise, verb,
                service = QString::fromUtf8(service.data(), qsizetype(service.size())),
                key = QString::fromUtf8(key.data(), qsizetype(key.size())),
                secret = QByteArray(secret.data(), qsizetype(secret.size()))](QEventLoop* waiting) {
    // A started job deletes itself once it has finished.
    QKeychain::Job* job = make_job(service, verb, key, secret).release();
    QObject::connect(
        job, &QKeychain::Job::finished,
        [promise, waiting = QPointer<QEventLoop>(waiting)](QKeychain::Job* done) {
          Answer a{.error = done->error(), .error_text = done->errorString().toStdString()};
          if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && !a.error)
            a.secret = read->binaryData();
          promise->set_value(std::move(a));
          if (waiting) waiting->quit();  // gone when the wait timed out
        });
    // Started only after the handler is connected, so that a quick finish is not missed.
    job->start();
  };
  if (QThread::currentThread() == app->thread()) {
    QEventLoop loop;
    // The loop is the timer's context object, so a timer still pending is dropped when the loop
    // goes out of scope.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    start(&loop);
    // A job that finished at once has quit the loop before it ran.
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) loop.exec();
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {};
  } else {
    // Queued, so that the job is created and started on the application's thread. With no loop of
    // the caller's to end, it passes null.
    QMetaObject::invokeMethod(
        app, [start] { start(nullptr); }, Qt::QueuedConnection);
    if (answer.wait_for(timeout) != std::future_status::ready) return {};
  }
  return answer.get();
}

}  // namespace

remote_storage::SecretStore desktop_keyring(std::string service,
                                            std::chrono::milliseconds timeout) {
  return {
      .read = [service, timeout](std::string_view key) -> std::optional<std::string> {
        Answer a = noted(service, ask(service, Verb::Read, key, {}, timeout));
        if (a.error != QKeychain::NoError) return std::nullopt;
        // The explicit size keeps any zero bytes inside the secret.
        return std::string(a.secret.constData(), std::size_t(a.secret.size()));
      },
      .write =
          [service, timeout](std::string_view key, std::string_view secret) {
            Answer a = noted(service, ask(service, Verb::Write, key, secret, timeout));
            // A missing backend has already been logged by noted(), so it is left out here to
            // avoid a second warning for one call.
            if (a.error != QKeychain::NoError && a.error != QKeychain::NoBackendAvailable)
              log_warning(service, "could not keep the access token", a);
            return a.error == QKeychain::NoError;
          },
      .erase =
          [service, timeout](std::string_view key) {
            noted(service, ask(service, Verb::Erase, key, {}, timeout));
          },
  };
}

}  // namespace velpra::ui::credentials
