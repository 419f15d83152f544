#pragma once
// A vector whose indexing stops the program on an index past its end, instead of reading whatever
// lies there: the graph's arenas are addressed by plain indices, and a wrong one is a broken
// invariant.

#include <cstddef>
#include <vector>

namespace vorl::use::detail {

[[noreturn]] void panic_index_out_of_bounds(std::size_t len, std::size_t index);

template <class T>
class CheckedVector : public std::vector<T> {
 public:
  using std::vector<T>::vector;

  T& operator[](std::size_t index) {
    if (index >= this->size()) panic_index_out_of_bounds(this->size(), index);
    return std::vector<T>::operator[](index);
  }
  const T& operator[](std::size_t index) const {
    if (index >= this->size()) panic_index_out_of_bounds(this->size(), index);
    return std::vector<T>::operator[](index);
  }
};

}  // namespace vorl::use::detail
