#pragma once
// A short list whose first N items are held in the list itself: the client's indexes and keys
// mostly hold one to a few items, and a lookup or a new entry should not allocate for them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vorl::query {

// Items in order; past N the list moves them all to the heap, where they stay until it is
// empty again. T must be default-constructible.
template <class T, std::size_t N>
class InlineList {
  static_assert(N > 0 && N < 256);

 public:
  InlineList() = default;
  InlineList(std::initializer_list<T> items) {
    for (const auto& item : items) push_back(item);
  }

  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T* data() { return heap_.empty() ? in_place_.data() : heap_.data(); }
  const T* data() const { return heap_.empty() ? in_place_.data() : heap_.data(); }
  std::size_t size() const { return heap_.empty() ? held_ : heap_.size(); }
  bool empty() const { return size() == 0; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }
  // Whether the items have moved to the heap.
  bool on_heap() const { return !heap_.empty(); }

  void push_back(T item) {
    if (heap_.empty() && held_ < N) {
      in_place_[held_++] = std::move(item);
      return;
    }
    if (heap_.empty()) {
      heap_.reserve(N * 2);
      for (auto& held : in_place_) heap_.push_back(std::move(held));
      in_place_ = {};
      held_ = 0;
    }
    heap_.push_back(std::move(item));
  }

  // Removes every item equal to `item`, keeping the order of the rest.
  void erase_value(const T& item) {
    if (!heap_.empty()) {
      std::erase(heap_, item);
      return;
    }
    auto* last = std::remove(in_place_.begin(), in_place_.begin() + held_, item);
    const auto kept = static_cast<std::uint8_t>(last - in_place_.begin());
    std::fill(in_place_.begin() + kept, in_place_.begin() + held_, T{});
    held_ = kept;
  }

  friend bool operator==(const InlineList& a, const InlineList& b) {
    return std::ranges::equal(a, b);
  }

 private:
  std::array<T, N> in_place_{};
  std::uint8_t held_ = 0;
  std::vector<T> heap_;
};

}  // namespace vorl::query
