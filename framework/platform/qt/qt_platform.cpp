#include "framework/platform/qt/qt_platform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "base/threads/cores.h"
#include "framework/platform/thread_pool.h"

namespace fw::platform {
namespace {

std::size_t pool_size(std::size_t asked) {
  if (asked != 0) return asked;
  return std::max<std::size_t>(2, velpra::threads::usable_cores());
}

class QtDispatcher final : public Dispatcher {
 public:
  explicit QtDispatcher(std::size_t background_threads)
      : receiver_(std::make_unique<QObject>()),
        // Below the UI thread, so that decoding covers or a page never delays a frame.
        pool_(pool_size(background_threads), "background", ThreadPriority::Background),
        timers_("timers"),
        main_thread_(std::this_thread::get_id()) {
    // The loop says when it is about to wait: nothing posted or received is left to handle.
    idle_loop_ = QAbstractEventDispatcher::instance();
    if (idle_loop_) {
      QObject::connect(idle_loop_, &QAbstractEventDispatcher::aboutToBlock, receiver_.get(),
                       [this] { run_idle(); });
    }
  }

  ~QtDispatcher() override { shutdown(); }

  // Stops the background threads and the timer thread; later work is dropped. UI thread.
  void shutdown() {
    pool_.shutdown();
    timers_.shutdown();
    std::deque<Runnable> dropped, dropped_idle;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      dropped = std::move(queue_);
      dropped_idle = std::move(idle_);
    }
    receiver_.reset();
  }

  void post_foreground(Runnable work) override {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      queue_.push_back(std::move(work));
      if (wake_pending_) return;
      wake_pending_ = true;
    }
    // One queued call drains everything posted until it runs; Qt's posting is thread-safe.
    QMetaObject::invokeMethod(
        receiver_.get(), [this] { drain(); }, Qt::QueuedConnection);
  }

  void post_background(Runnable work) override { pool_.post(std::move(work)); }

  void post_idle(Runnable work) override {
    if (!idle_loop_) return post_foreground(std::move(work));
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      idle_.push_back(std::move(work));
    }
    // The UI thread's loop checks for idle work before it next waits; another thread's post
    // must wake it.
    if (!is_main_thread()) idle_loop_->wakeUp();
  }

  TimerId post_at(Instant deadline, Runnable work) override {
    return timers_.post_at(deadline, std::move(work));
  }

  void cancel_timer(TimerId id) override { timers_.cancel(id); }

  Instant now() const override { return TimerThread::now(); }

  WallTime wall_now() const override { return std::chrono::system_clock::now(); }

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

 private:
  void drain() {
    std::deque<Runnable> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(queue_);
      wake_pending_ = false;
    }
    for (auto& work : batch) work();
  }

  // One idle post per wait of the loop, and only when no foreground work waits. The loop is woken
  // after it: it handles what came meanwhile before the next post runs, and a caller waiting in
  // it for a condition sees what the work did.
  void run_idle() {
    if (in_idle_) return;
    Runnable work;
    {
      std::lock_guard lock(mutex_);
      if (idle_.empty() || !queue_.empty()) return;
      work = std::move(idle_.front());
      idle_.pop_front();
    }
    in_idle_ = true;
    work();
    in_idle_ = false;
    idle_loop_->wakeUp();
  }

  std::unique_ptr<QObject> receiver_;
  ThreadPool pool_;
  TimerThread timers_;
  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<Runnable> queue_;
  std::deque<Runnable> idle_;
  bool wake_pending_ = false;
  bool stopped_ = false;
  // The UI thread's loop, which lives as long as the application; none: idle work runs as
  // foreground work.
  QAbstractEventDispatcher* idle_loop_ = nullptr;
  bool in_idle_ = false;  // UI thread
};

class QtPlatform final : public Platform {
 public:
  explicit QtPlatform(QtPlatformOptions options) : args_(std::move(options.args)) {
    if (args_.empty()) args_.push_back("velpra");
    for (auto& arg : args_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(args_.size());
    if (QCoreApplication::instance() == nullptr) {
      owned_app_ = std::make_unique<QGuiApplication>(argc_, argv_.data());
    }
    dispatcher_ = std::make_shared<QtDispatcher>(options.background_threads);
  }

  ~QtPlatform() override {
    dispatcher_->shutdown();
    owned_app_.reset();
  }

  std::shared_ptr<Dispatcher> dispatcher() override { return dispatcher_; }

  void run() override { QCoreApplication::exec(); }

  void stop() override { QCoreApplication::exit(0); }

  void run_until(const std::function<bool()>& done, Instant deadline) override {
    while (!done()) {
      auto now = TimerThread::now();
      if (now >= deadline) return;
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      // The timer only wakes the loop at the deadline; events posted earlier wake it sooner.
      QTimer wake_up;
      wake_up.setSingleShot(true);
      wake_up.start(static_cast<int>(std::min<std::int64_t>(wait.count(), 1'000'000)));
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }

 private:
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QGuiApplication> owned_app_;
  std::shared_ptr<QtDispatcher> dispatcher_;
};

}  // namespace

std::shared_ptr<Platform> make_qt_platform(QtPlatformOptions options) {
  return std::make_shared<QtPlatform>(std::move(options));
}

}  // namespace fw::platform
