/*
 * Reads, writes and deletes secrets in the system keyring through QtKeychain, behind calls that
 * block until an answer or a timeout. The three public functions differ only in the verb they hand
 * to ask, which runs a job on the application's thread and turns its error into a KeyringError. A
 * call from that thread spins a nested event loop, and a call from another thread waits on a
 * future while the application's loop does the work.
 */
#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <future>
#include <memory>

#include "framework/platform/keyring.h"

namespace fw::platform {
namespace {

enum class Verb { Read, Write, Erase };

// The error starts as a failure, so an Answer that nobody filled in cannot pass for success.
struct Answer {
  QKeychain::Error error = QKeychain::OtherError;
  std::string error_text;
  QByteArray secret;  // read only
};

// The secret is used by Write alone. The job is set to delete itself, so whoever starts it must
// first release it from the returned pointer, or it would be deleted twice.
std::unique_ptr<QKeychain::Job> make_job(const QString& service, Verb verb, const QString& key,
                                         const QByteArray& secret) {
  std::unique_ptr<QKeychain::Job> job;
  switch (verb) {
    case Verb::Read:
      job = std::make_unique<QKeychain::ReadPasswordJob>(service);
      break;
    case Verb::Write: {
      // Kept in its own type until the data is set, because setBinaryData is not part of the base
      // Job.
      auto write = std::make_unique<QKeychain::WritePasswordJob>(service);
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

// NotFound keeps a kind of its own because keyring_delete treats it as success.
KeyringError error_of(const Answer& answer) {
  switch (answer.error) {
    case QKeychain::EntryNotFound:
      return {KeyringErrorKind::NotFound, answer.error_text};
    case QKeychain::NoBackendAvailable:
      return {KeyringErrorKind::NoKeyring, answer.error_text};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
      return {KeyringErrorKind::Refused, answer.error_text};
    default:
      return {KeyringErrorKind::Failed, answer.error_text};
  }
}

// Runs one job on the application's thread and waits for its answer.
std::expected<Answer, KeyringError> ask(std::string_view service, Verb verb, std::string_view key,
                                        std::string_view secret,
                                        std::chrono::milliseconds timeout) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr)
    return std::unexpected(KeyringError{KeyringErrorKind::NoKeyring, "no application"});
  // Shared with the job's callback, which may still run after this function has timed out and
  // returned.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  // The views are copied into owned strings, since a queued start can run after the caller has
  // given up and its buffers are gone.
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
          // The secret has to be copied out here, before the job deletes itself. The test of
          // a.error relies on NoError being zero.
          if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && !a.error)
            a.secret = read->binaryData();
          promise->set_value(std::move(a));
          if (waiting) waiting->quit();  // gone when the wait timed out
        });
    // Started only after the connection is made, so that a job finishing at once is still heard.
    job->start();
  };
  // A timeout does not cancel the job: a write that reports NoAnswer may still be stored later.
  const auto no_answer =
      std::unexpected(KeyringError{KeyringErrorKind::NoAnswer, "the keyring did not answer"});
  // Blocking on the future here would stop the very loop that delivers the job's result. The
  // nested loop also handles other events, so unrelated handlers can run during the call.
  if (QThread::currentThread() == app->thread()) {
    QEventLoop loop;
    // The loop is the timer's context, so a timer still pending when the loop is destroyed never
    // fires on it.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    start(&loop);
    // A job that finished at once has quit the loop before it ran.
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) loop.exec();
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return no_answer;
  } else {
    // Needs the application's loop to be running; otherwise the job is not started and the wait
    // below ends in NoAnswer.
    QMetaObject::invokeMethod(
        app, [start] { start(nullptr); }, Qt::QueuedConnection);
    if (answer.wait_for(timeout) != std::future_status::ready) return no_answer;
  }
  Answer done = answer.get();
  if (done.error != QKeychain::NoError) return std::unexpected(error_of(done));
  return done;
}

}  // namespace

std::string display(const KeyringError& error) {
  std::string_view what;
  switch (error.kind) {
    case KeyringErrorKind::NoKeyring:
      what = "no keyring";
      break;
    case KeyringErrorKind::NotFound:
      what = "nothing is kept under that key";
      break;
    case KeyringErrorKind::NoAnswer:
      what = "the keyring did not answer";
      break;
    case KeyringErrorKind::Refused:
      what = "the keyring refused access";
      break;
    case KeyringErrorKind::Failed:
      what = "the keyring failed";
      break;
  }
  // NoAnswer carries the same words as its heading, so they are printed once; a differing detail
  // is appended, as in "no keyring: no application".
  if (error.detail.empty() || error.detail == what) return std::string(what);
  return std::string(what) + ": " + error.detail;
}

std::expected<std::string, KeyringError> keyring_read(std::string_view service,
                                                      std::string_view key,
                                                      std::chrono::milliseconds timeout) {
  auto answer = ask(service, Verb::Read, key, {}, timeout);
  if (!answer) return std::unexpected(answer.error());
  // Built from pointer and length, so a secret with zero bytes in it comes back whole.
  return std::string(answer->secret.constData(), std::size_t(answer->secret.size()));
}

std::expected<void, KeyringError> keyring_write(std::string_view service, std::string_view key,
                                                std::string_view secret,
                                                std::chrono::milliseconds timeout) {
  auto answer = ask(service, Verb::Write, key, secret, timeout);
  if (!answer) return std::unexpected(answer.error());
  return {};
}

std::expected<void, KeyringError> keyring_delete(std::string_view service, std::string_view key,
                                                 std::chrono::milliseconds timeout) {
  auto answer = ask(service, Verb::Erase, key, {}, timeout);
  // Deleting an entry that does not exist succeeds, so a caller may repeat a delete without
  // checking first.
  if (!answer && answer.error().kind != KeyringErrorKind::NotFound)
    return std::unexpected(answer.error());
  return {};
}

}  // namespace fw::platform
