#pragma once
// A registration (observer, event handler, release or quit callback) that ends when its handle is
// dropped, unless it was detached to live as long as the app (or as the entity it is about).

#include <functional>
#include <utility>

namespace fw {

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::move_only_function<void()> end) : end_(std::move(end)) {}
  Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Keeps the registration for as long as what it is registered with lives.
  void detach() { end_ = nullptr; }

  // Ends the registration now.
  void reset() {
    if (end_) std::exchange(end_, nullptr)();
  }

 private:
  std::move_only_function<void()> end_;
};

}  // namespace fw
