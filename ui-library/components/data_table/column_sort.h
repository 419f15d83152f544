#pragma once
// The sort of a table: one column and its direction. No sort is an absent `ColumnSort`.

#include <cstdint>
#include <string>

namespace vorl::components {

enum class SortDirection : std::uint8_t { Ascending = 0, Descending = 1 };

struct ColumnSort {
  std::string column;  // the sorted column's key
  SortDirection direction = SortDirection::Ascending;
  friend bool operator==(const ColumnSort&, const ColumnSort&) = default;
};

}  // namespace vorl::components
