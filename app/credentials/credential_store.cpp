/*
 * Turns each keyring operation into a job on one shared queue, emptied by a single drain on the
 * background executor, so the public calls only queue work. A job carries its own copy of the
 * opener and opens a fresh entry when it runs. Reads and settled() get their answer through a
 * oneshot channel that the returned task awaits.
 */
#include "app/credentials/credential_store.h"

#include <deque>
#include <mutex>
#include <utility>

#include "framework/async/channel.h"

namespace velpra::ui::credentials {

// One job at a time, in the order asked; a drain runs on the background executor while jobs wait.
struct CredentialStore::Queue {
  fw::BackgroundExecutor background;
  OpenCredentialStore open;
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;  // guarded by mutex
  bool draining = false;                   // guarded by mutex

  // Only a push that finds no drain running starts one; a push made while one runs just leaves its
  // job for it. That keeps the jobs one at a time.
  static void push(const std::shared_ptr<Queue>& queue, std::function<void()> job) {
    {
      std::lock_guard lock(queue->mutex);
      queue->jobs.push_back(std::move(job));
      if (queue->draining) return;
      queue->draining = true;
    }
    // The task holds its own reference to the queue, so jobs already asked for still run after the
    // last CredentialStore copy is gone.
    queue->background.spawn([queue] { drain(*queue); }).detach();
  }

  static void drain(Queue& queue) {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(queue.mutex);
        if (queue.jobs.empty()) {
          // Cleared under the same lock that saw the queue empty. Otherwise a push in between
          // could still read true, start no drain and leave its job stranded.
          queue.draining = false;
          return;
        }
        job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
      }
      // Runs without the lock, so a slow keyring does not hold up push.
      job();
    }
  }
};

namespace {

fw::Task<std::optional<std::string>> await_token(
    fw::OneshotReceiver<std::optional<std::string>> answer) {
  auto token = co_await std::move(answer);
  // A channel closed without an answer reads the same as no stored token.
  if (!token) co_return std::nullopt;
  co_return std::move(*token);
}

fw::Task<void> await_settled(fw::OneshotReceiver<bool> done) { co_await std::move(done); }

}  // namespace

CredentialEntry open_credential_entry(const OpenCredentialStore& open, std::string service,
                                      std::string user) {
  // Opened before the move below empties the service name.
  auto store = open(service);
  return {.key = {.service = std::move(service), .user = std::move(user)},
          .store = std::move(store)};
}

// Takes the user before the service, the reverse of open_credential_entry; both are strings, so a
// swap would still compile.
std::optional<std::string> read_stored_token(const OpenCredentialStore& open, std::string user,
                                             std::string service) {
  auto entry = open_credential_entry(open, std::move(service), std::move(user));
  return entry.store.read(entry.key.user);
}

OpenCredentialStore CredentialStore::default_opener() {
  return [](const std::string& service) { return desktop_keyring(service); };
}

CredentialStore::CredentialStore(fw::BackgroundExecutor background, OpenCredentialStore open)
    : queue_(std::make_shared<Queue>()) {
  queue_->background = std::move(background);
  queue_->open = std::move(open);
}

fw::Task<std::optional<std::string>> CredentialStore::read_credential_in_background(
    std::string service, std::string user) const {
  auto [sender, receiver] = fw::oneshot<std::optional<std::string>>();
  // std::function accepts only copyable callables, and the shared pointer keeps this one copyable
  // whatever the sender allows.
  Queue::push(queue_, [open = queue_->open, user = std::move(user), service = std::move(service),
                       sender = std::make_shared<decltype(sender)>(std::move(sender))]() mutable {
    sender->send(read_stored_token(open, std::move(user), std::move(service)));
  });
  return await_token(std::move(receiver));
}

void CredentialStore::store_credential(CredentialKey key, std::string secret) const {
  Queue::push(queue_, [open = queue_->open, key = std::move(key), secret = std::move(secret)] {
    auto entry = open_credential_entry(open, key.service, key.user);
    // A failed write is logged by the store itself, with the service and never the secret.
    static_cast<void>(entry.store.write(entry.key.user, secret));
  });
}

void CredentialStore::delete_credential(std::string service, std::string user) const {
  Queue::push(queue_, [open = queue_->open, service = std::move(service), user = std::move(user)] {
    auto entry = open_credential_entry(open, service, user);
    entry.store.erase(entry.key.user);
  });
}

fw::Task<void> CredentialStore::settled() const {
  auto [sender, receiver] = fw::oneshot<bool>();
  // A marker job: with one drain working in order, it is reached only after the jobs queued
  // earlier have finished.
  Queue::push(queue_, [sender = std::make_shared<decltype(sender)>(std::move(sender))] {
    sender->send(true);
  });
  return await_settled(std::move(receiver));
}

}  // namespace velpra::ui::credentials
