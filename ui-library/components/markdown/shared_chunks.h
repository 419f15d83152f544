#pragma once
// `SharedChunks`: a sequence kept in fixed-size chunks that copies of it share. A copy costs one
// pointer per chunk; a change to a copy clones only the chunk it touches, so a copied parse state
// that grows at its end leaves the text and blocks it shares with the original alone.
// Not thread-safe: copies that share chunks are changed on one thread.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::components {

template <class T, std::size_t kChunk>
class SharedChunks {
  static_assert(kChunk > 0);

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    const_iterator(const SharedChunks* s, std::size_t i) : s_(s), i_(i) {}
    const T& operator*() const { return (*s_)[i_]; }
    const T* operator->() const { return &(*s_)[i_]; }
    const_iterator& operator++() { return (++i_, *this); }
    const_iterator operator++(int) { return const_iterator(s_, i_++); }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }

   private:
    const SharedChunks* s_ = nullptr;
    std::size_t i_ = 0;
  };

  using value_type = T;
  using iterator = const_iterator;

  SharedChunks() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return (*chunks_[i / kChunk])[i % kChunk]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("SharedChunks::at");
    return (*this)[i];
  }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  // The chunks in order, each a run of consecutive elements.
  template <class F>
  void for_each_run(std::size_t from, std::size_t to, F&& f) const {
    while (from < to) {
      const std::vector<T>& chunk = *chunks_[from / kChunk];
      const std::size_t at = from % kChunk;
      const std::size_t n = std::min(to - from, chunk.size() - at);
      f(std::span<const T>(chunk.data() + at, n));
      from += n;
    }
  }

  std::vector<T> to_vector() const {
    std::vector<T> out;
    out.reserve(size_);
    for_each_run(0, size_,
                 [&](std::span<const T> run) { out.insert(out.end(), run.begin(), run.end()); });
    return out;
  }

  void clear() {
    chunks_.clear();
    size_ = 0;
  }

  // Keeps the first `n` elements (no change when there are fewer).
  void truncate(std::size_t n) {
    if (n >= size_) return;
    chunks_.resize((n + kChunk - 1) / kChunk);
    size_ = n;
    if (n % kChunk != 0) {
      std::vector<T>& last = own_last();
      last.erase(last.begin() + static_cast<std::ptrdiff_t>(n % kChunk), last.end());
    }
  }

  void push_back(T value) {
    if (size_ % kChunk == 0) new_chunk();
    own_last().push_back(std::move(value));
    ++size_;
  }

  template <class It>
  void append(It first, It last) {
    for (; first != last; ++first) {
      if (size_ % kChunk == 0) new_chunk();
      std::vector<T>& chunk = own_last();
      // Fills the last chunk in one go where the source allows it.
      if constexpr (std::random_access_iterator<It>) {
        const auto room = static_cast<std::ptrdiff_t>(kChunk - chunk.size());
        const auto n = std::min<std::ptrdiff_t>(room, last - first);
        chunk.insert(chunk.end(), first, first + n);
        size_ += static_cast<std::size_t>(n);
        first += n - 1;
      } else {
        chunk.push_back(*first);
        ++size_;
      }
    }
  }

  void append_moved(std::vector<T>&& values) {
    append(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    values.clear();
  }

  void assign(std::vector<T>&& values) {
    clear();
    append_moved(std::move(values));
  }

  friend bool operator==(const SharedChunks& a, const SharedChunks& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const SharedChunks& a, const std::vector<T>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  void new_chunk() {
    auto chunk = std::make_shared<std::vector<T>>();
    chunk->reserve(kChunk);
    chunks_.push_back(std::move(chunk));
  }
  // The last chunk, cloned first when a copy shares it.
  std::vector<T>& own_last() {
    std::shared_ptr<std::vector<T>>& last = chunks_.back();
    if (last.use_count() > 1) {
      auto own = std::make_shared<std::vector<T>>();
      own->reserve(kChunk);
      own->insert(own->end(), last->begin(), last->end());
      last = std::move(own);
    }
    return *last;
  }

  std::vector<std::shared_ptr<std::vector<T>>> chunks_;
  std::size_t size_ = 0;
};

// Text in shared chunks of 64 KiB.
class ChunkedText : public SharedChunks<char, std::size_t{64} << 10> {
 public:
  ChunkedText() = default;
  explicit ChunkedText(std::string_view text) { append(text); }

  void append(std::string_view text) { SharedChunks::append(text.begin(), text.end()); }
  void assign(std::string_view text) {
    clear();
    append(text);
  }
  std::string str(std::size_t from = 0, std::size_t to = std::string::npos) const {
    to = std::min(to, size());
    std::string out;
    if (from >= to) return out;
    out.reserve(to - from);
    for_each_run(from, to, [&](std::span<const char> run) { out.append(run.data(), run.size()); });
    return out;
  }
  // Whether `text` begins with this text.
  bool is_prefix_of(std::string_view text) const {
    if (text.size() < size()) return false;
    bool same = true;
    std::size_t at = 0;
    for_each_run(0, size(), [&](std::span<const char> run) {
      same = same && text.substr(at, run.size()) == std::string_view(run.data(), run.size());
      at += run.size();
    });
    return same;
  }
  // The last `c` before `before`, or npos.
  std::size_t rfind(char c, std::size_t before) const {
    for (std::size_t i = std::min(before, size()); i > 0; --i) {
      if ((*this)[i - 1] == c) return i - 1;
    }
    return std::string::npos;
  }
  friend bool operator==(const ChunkedText& a, std::string_view b) {
    return a.is_prefix_of(b) && a.size() == b.size();
  }
};

}  // namespace vorl::components
