#pragma once
// Stopping an I/O task and waiting until it is gone. Dropping a task's handle cancels it at its
// next suspension, but nothing then says when its work is over: an Asio operation it waited on may
// still complete (and a co-spawned Asio coroutine may still write) after the drop. An `IoAbort`
// taken from the task's handle cancels the task and resumes its awaiter only once the task's frame,
// with every I/O object in it, is destroyed and the completion of every Asio operation it awaited
// (await_op) has run.

#include <memory>

#include "framework/async/task.h"

namespace fw::io {

class IoAbort {
 public:
  IoAbort() = default;
  // Of a spawned task (an unspawned or empty handle gives an abort that returns at once).
  template <class T>
  explicit IoAbort(const Task<T>& task) : core_(task.shared_core()) {}

  // Cancels the task (unless it has ended) and waits until it is gone; at once when it is gone
  // already. Any number of aborts of one task are one cancel. Await from any task.
  Task<void> abort() const;

  // True once the task is gone (or for an empty abort).
  bool gone() const;

  explicit operator bool() const { return core_ != nullptr; }

 private:
  std::shared_ptr<detail::TaskCore> core_;
};

}  // namespace fw::io
