#pragma once
// A value that is borrowed for one short stretch at a time. A second borrow while one is held is a
// broken invariant (re-entrant code reached state it must not touch) and stops the program. One
// thread only.

#include <utility>

namespace vorl::use::detail {

[[noreturn]] void panic_already_borrowed();

template <class T>
class BorrowCell {
 public:
  class [[nodiscard]] Guard {
   public:
    explicit Guard(BorrowCell& cell) : cell_(cell) { cell_.borrowed_ = true; }
    ~Guard() { cell_.borrowed_ = false; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    T& operator*() const { return cell_.value_; }
    T* operator->() const { return &cell_.value_; }

   private:
    BorrowCell& cell_;
  };

  BorrowCell() = default;
  explicit BorrowCell(T value) : value_(std::move(value)) {}

  // The value for the guard's lifetime; stops the program when it is already borrowed.
  Guard borrow() {
    if (borrowed_) panic_already_borrowed();
    return Guard(*this);
  }

  bool is_borrowed() const { return borrowed_; }

 private:
  T value_{};
  bool borrowed_ = false;
};

}  // namespace vorl::use::detail
