#pragma once
// Slots held in fixed chunks that never move. A list that grows by doubling moves every element
// at each step and holds both buffers while it does: a page's first tree of some hundred
// thousand nodes spent a tenth of its frame there. A slot past the end keeps what it held until
// it is used again or released.

#include <cstddef>
#include <memory>
#include <vector>

namespace fw::layout {

template <class T, std::size_t kChunk = 256>
class StableSlots {
 public:
  T& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return chunks_.size() * kChunk; }

  // One more slot at the end: the one the end held last, or a new one.
  void grow() {
    if (size_ == capacity()) chunks_.push_back(std::make_unique<T[]>(kChunk));
    ++size_;
  }
  // Keeps the first `n` slots; the rest are emptied and the chunks wholly past them freed.
  void shrink(std::size_t n) {
    if (n >= size_) return;
    const std::size_t chunks = (n + kChunk - 1) / kChunk;
    for (std::size_t i = n; i < chunks * kChunk && i < size_; ++i) (*this)[i] = T{};
    chunks_.resize(chunks);
    chunks_.shrink_to_fit();
    size_ = n;
  }

  template <class F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < size_; ++i) f((*this)[i]);
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace fw::layout
