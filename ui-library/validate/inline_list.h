#pragma once
// `InlineList<T, N>`: a list that keeps its first N items inside itself and moves to the heap only
// beyond that, so that the short lists of a validation failure cost no allocation of their own.
// T must be default-constructible without allocating (the inline slots always exist).

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace vorl::validate {

template <class T, std::size_t N>
class InlineList {
 public:
  InlineList() = default;
  InlineList(std::initializer_list<T> items) {
    for (const T& item : items) push_back(item);
  }

  void push_back(T item) {
    if (!heap_.empty() || size_ == N) {
      if (heap_.empty()) {
        heap_.reserve(N * 2);
        for (auto& kept : inline_) heap_.push_back(std::move(kept));
        inline_ = {};
      }
      heap_.push_back(std::move(item));
      return;
    }
    inline_[size_++] = std::move(item);
  }

  std::span<const T> items() const {
    return heap_.empty() ? std::span<const T>(inline_.data(), size_) : std::span<const T>(heap_);
  }
  operator std::span<const T>() const { return items(); }  // NOLINT: reads as its items

  std::size_t size() const { return items().size(); }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return items()[i]; }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }
  // True while every item is kept inside the list itself.
  bool is_inline() const { return heap_.empty(); }

 private:
  std::array<T, N> inline_{};
  std::size_t size_ = 0;  // items in inline_ while heap_ is empty
  std::vector<T> heap_;
};

}  // namespace vorl::validate
