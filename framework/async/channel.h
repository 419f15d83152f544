#pragma once
// Channels between threads and tasks.
//
//  - unbounded_channel<T>(): many senders on any thread, one receiving task. Sending never blocks
//    and wakes the receiver (which resumes on its own executor, never inside send); it fails, and
//    the item is dropped, once the receiver is gone. The receiver takes items one by one or as a
//    batch of everything queued at that moment, and learns that the channel has ended once every
//    sender is gone and the queue is empty.
//  - oneshot<T>(): one value, once. Sending never blocks and a dropped receiver is not an error;
//    the receiver gets the value or "closed" when the sender went without sending. Plain threads
//    may also wait for it with a timeout.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/async/detail/task_core.h"

namespace fw {

enum class ChannelError {
  Closed,   // the other end is gone
  Timeout,  // a blocking wait ran out of time
};

// "the channel is closed", "timed out waiting for a value".
std::string_view display(ChannelError error);

template <class T>
class Sender;
template <class T>
class Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel();

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver_alive = true;
  Waker waiter;

  // Under the lock: the receiver has something to act on.
  bool ready() const { return !items.empty() || senders == 0; }
};

}  // namespace detail

// The sending end of an unbounded channel. Copies are further senders. Any thread.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues `item` and wakes the receiver. Closed (the item is dropped) when the receiver is gone.
  std::expected<void, ChannelError> send(T item) const {
    detail::Waker waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(ChannelError::Closed);
      state_->items.push_back(std::move(item));
      waiter = std::move(state_->waiter);
    }
    waiter.wake();
    return {};
  }

  // True once the receiver is gone.
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> unbounded_channel<T>();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    detail::Waker waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) waiter = std::move(state_->waiter);
    }
    waiter.wake();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end of an unbounded channel. Move-only; one task receives at a time.
template <class T>
class Receiver {
 public:
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Awaitable: the next item, or nothing once the channel has ended.
  class Next;
  Next recv() { return Next(state_); }

  // Awaitable: once at least one item is queued, everything queued at that moment (at most `max`
  // items, the oldest first); an empty batch once the channel has ended.
  class Batch;
  Batch recv_batch(std::size_t max = std::numeric_limits<std::size_t>::max()) {
    return Batch(state_, max);
  }

  // The next item if one is queued now.
  std::optional<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (state_->items.empty()) return std::nullopt;
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    return item;
  }

  // Everything queued now (at most `max` items), without waiting.
  std::vector<T> drain(std::size_t max = std::numeric_limits<std::size_t>::max()) {
    std::lock_guard lock(state_->mutex);
    return take(*state_, max);
  }

  // True once every sender is gone (items may still be queued).
  bool senders_gone() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> unbounded_channel<T>();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  static std::vector<T> take(detail::ChannelState<T>& state, std::size_t max) {
    std::size_t count = std::min(max, state.items.size());
    std::vector<T> batch;
    batch.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      batch.push_back(std::move(state.items.front()));
      state.items.pop_front();
    }
    return batch;
  }

  // Registers the waiting task unless there is something to act on already.
  static bool wait(detail::ChannelState<T>& state, std::coroutine_handle<> h) {
    auto waker = detail::suspend_current(h);
    std::lock_guard lock(state.mutex);
    if (state.ready()) return false;
    state.waiter = std::move(waker);
    return true;
  }

  static void stop_waiting(detail::ChannelState<T>& state) {
    detail::Waker dropped;
    std::lock_guard lock(state.mutex);
    dropped = std::move(state.waiter);
  }

  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped = std::move(state_->items);
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;

 public:
  class Next {
   public:
    explicit Next(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Next(Next&&) noexcept = default;
    ~Next() {
      if (suspended_) stop_waiting(*state_);
    }
    bool await_ready() {
      std::lock_guard lock(state_->mutex);
      return state_->ready();
    }
    bool await_suspend(std::coroutine_handle<> h) { return suspended_ = wait(*state_, h); }
    std::optional<T> await_resume() {
      suspended_ = false;
      std::lock_guard lock(state_->mutex);
      if (state_->items.empty()) return std::nullopt;
      T item = std::move(state_->items.front());
      state_->items.pop_front();
      return item;
    }

   private:
    std::shared_ptr<detail::ChannelState<T>> state_;
    bool suspended_ = false;
  };

  class Batch {
   public:
    Batch(std::shared_ptr<detail::ChannelState<T>> state, std::size_t max)
        : state_(std::move(state)), max_(std::max<std::size_t>(max, 1)) {}
    Batch(Batch&&) noexcept = default;
    ~Batch() {
      if (suspended_) stop_waiting(*state_);
    }
    bool await_ready() {
      std::lock_guard lock(state_->mutex);
      return state_->ready();
    }
    bool await_suspend(std::coroutine_handle<> h) { return suspended_ = wait(*state_, h); }
    std::vector<T> await_resume() {
      suspended_ = false;
      std::lock_guard lock(state_->mutex);
      return take(*state_, max_);
    }

   private:
    std::shared_ptr<detail::ChannelState<T>> state_;
    std::size_t max_;
    bool suspended_ = false;
  };
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// ---- One-shot ----

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

namespace detail {

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable settled;
  std::optional<T> value;
  bool sender_done = false;  // sent or dropped
  bool receiver_alive = true;
  Waker waiter;
};

}  // namespace detail

// Sends one value. Move-only; any thread.
template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&& other) noexcept = default;
  OneshotSender& operator=(OneshotSender&&) = delete;
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { settle(std::nullopt); }

  // Hands over `value`; false when the receiver is gone already (not an error: the value is
  // dropped). The sender is used up.
  bool send(T value) { return settle(std::optional<T>(std::move(value))); }

  // True once the receiver is gone.
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  bool settle(std::optional<T> value) {
    if (!state_) return false;
    auto state = std::move(state_);
    detail::Waker waiter;
    bool delivered;
    {
      std::lock_guard lock(state->mutex);
      delivered = state->receiver_alive;
      if (delivered && value) state->value = std::move(value);
      state->sender_done = true;
      waiter = std::move(state->waiter);
    }
    state->settled.notify_all();
    waiter.wake();
    return delivered;
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

// Receives the one value. Move-only. Await it from a task, or wait for it on a plain thread.
template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&& other) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) = delete;
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
  }

  // The value if it has come; Closed when the sender went without sending; nothing while waiting.
  std::optional<std::expected<T, ChannelError>> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (!state_->sender_done) return std::nullopt;
    return take();
  }

  // Blocks the calling (plain) thread until the value comes or the sender goes (Closed). Never on
  // the UI thread.
  std::expected<T, ChannelError> recv_blocking() {
    std::unique_lock lock(state_->mutex);
    state_->settled.wait(lock, [&] { return state_->sender_done; });
    return take();
  }

  // The same, giving up after `timeout` (Timeout).
  std::expected<T, ChannelError> recv_blocking(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (!state_->settled.wait_for(lock, timeout, [&] { return state_->sender_done; })) {
      return std::unexpected(ChannelError::Timeout);
    }
    return take();
  }

  class Wait {
   public:
    explicit Wait(OneshotReceiver& receiver) : receiver_(receiver) {}
    ~Wait() {
      if (!suspended_) return;
      detail::Waker dropped;
      std::lock_guard lock(receiver_.state_->mutex);
      dropped = std::move(receiver_.state_->waiter);
    }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    bool await_ready() {
      std::lock_guard lock(receiver_.state_->mutex);
      return receiver_.state_->sender_done;
    }
    bool await_suspend(std::coroutine_handle<> h) {
      auto waker = detail::suspend_current(h);
      std::lock_guard lock(receiver_.state_->mutex);
      if (receiver_.state_->sender_done) return false;
      receiver_.state_->waiter = std::move(waker);
      return suspended_ = true;
    }
    std::expected<T, ChannelError> await_resume() {
      suspended_ = false;
      std::lock_guard lock(receiver_.state_->mutex);
      return receiver_.take();
    }

   private:
    OneshotReceiver& receiver_;
    bool suspended_ = false;
  };

  // Awaitable: the value, or Closed.
  Wait operator co_await() & { return Wait(*this); }
  Wait operator co_await() && { return Wait(*this); }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  // Under the lock, once the sender is done.
  std::expected<T, ChannelError> take() {
    if (!state_->value) return std::unexpected(ChannelError::Closed);
    T value = std::move(*state_->value);
    state_->value.reset();
    return value;
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace fw
