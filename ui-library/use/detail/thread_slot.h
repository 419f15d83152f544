#pragma once
// Per-thread state that stops the program, instead of touching freed memory, when it is used
// while its thread is being torn down (a destructor of another thread-local reaching it late).

#include <string_view>

namespace vorl::use::detail {

[[noreturn]] void panic_thread_slot_gone(std::string_view what);

template <class T>
class ThreadSlot {
 public:
  ThreadSlot() { gone() = false; }
  ~ThreadSlot() { gone() = true; }
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  T& get(std::string_view what) {
    if (gone()) panic_thread_slot_gone(what);
    return value_;
  }

  // The value, or null once the thread is tearing the slot down.
  T* get_if() { return gone() ? nullptr : &value_; }

 private:
  // Trivially destructible, so it can still be read after the slot itself is gone.
  static bool& gone() {
    thread_local bool flag = false;
    return flag;
  }

  T value_{};
};

}  // namespace vorl::use::detail
