#pragma once
// A run-time borrow flag for state that re-entrant code must not reach: any number of shared
// borrows or one exclusive borrow at a time. A conflicting borrow is a broken invariant and stops
// the program. One thread only.

#include <cstdint>

namespace vorl::query::detail {

[[noreturn]] void panic_borrow_conflict(bool exclusive);

class BorrowFlag {
 public:
  class [[nodiscard]] Shared {
   public:
    explicit Shared(BorrowFlag& flag) : flag_(&flag) {
      if (flag_->state_ < 0) panic_borrow_conflict(false);
      ++flag_->state_;
    }
    ~Shared() {
      if (flag_) --flag_->state_;
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

   private:
    BorrowFlag* flag_;
  };

  class [[nodiscard]] Exclusive {
   public:
    explicit Exclusive(BorrowFlag& flag) : flag_(&flag) {
      if (flag_->state_ != 0) panic_borrow_conflict(true);
      flag_->state_ = -1;
    }
    ~Exclusive() { release(); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

    // Ends the borrow before the end of the scope.
    void release() {
      if (flag_) flag_->state_ = 0;
      flag_ = nullptr;
    }

   private:
    BorrowFlag* flag_;
  };

  Shared shared() { return Shared(*this); }
  Exclusive exclusive() { return Exclusive(*this); }
  bool is_borrowed() const { return state_ != 0; }

 private:
  std::int32_t state_ = 0;  // > 0: shared borrows; -1: exclusive
};

}  // namespace vorl::query::detail
