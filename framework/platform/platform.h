#pragma once
// What the framework needs of the platform underneath it: a dispatcher that runs work on the UI
// thread, on a background pool and at deadlines of the executor clock, and an event loop. The real
// platform is Qt (platform/qt/); tests use the deterministic one (platform/test/).

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/time/instant.h"

namespace fw::platform {

// A unit of work handed to a dispatcher.
using Runnable = std::move_only_function<void()>;

// A timer's handle, for cancelling it. 0 is never used.
using TimerId = std::uint64_t;

// Runs work where it is asked to. Every member is callable from any thread.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;

  // Runs `work` on the UI thread, on a later turn of the event loop, in the order of the posts.
  virtual void post_foreground(Runnable work) = 0;

  // Runs `work` on a background thread (in tests: on the same single-threaded scheduler).
  virtual void post_background(Runnable work) = 0;

  // Runs `work` once the executor clock reaches `deadline`. The work runs on a thread of the
  // dispatcher's choosing and must be short (it is a wake-up, not a job).
  virtual TimerId post_at(Instant deadline, Runnable work) = 0;

  // Drops a timer that has not fired; a fired or unknown id is ignored.
  virtual void cancel_timer(TimerId id) = 0;

  // Runs `work` on the UI thread once the event loop has nothing else to do: posted work, events
  // and due timers go first. Work that can wait for a quiet moment (readying what the next frames
  // may show). Without an idle notion of its own a dispatcher runs it as foreground work.
  virtual void post_idle(Runnable work) { post_foreground(std::move(work)); }

  // The executor clock and the wall clock.
  virtual Instant now() const = 0;
  virtual WallTime wall_now() const = 0;

  // True on the UI thread.
  virtual bool is_main_thread() const = 0;
};

// The event loop of the UI thread.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual std::shared_ptr<Dispatcher> dispatcher() = 0;

  // Runs the event loop until stop(). UI thread.
  virtual void run() = 0;

  // Makes run() return once the current turn ends. UI thread.
  virtual void stop() = 0;

  // Keeps processing events (and, on the test platform, moves the virtual clock from timer to
  // timer) until `done` holds or the executor clock reaches `deadline`. UI thread, also from inside
  // a turn of the loop.
  virtual void run_until(const std::function<bool()>& done, Instant deadline) = 0;
};

}  // namespace fw::platform
