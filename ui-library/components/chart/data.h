#pragma once
// A chart's data: an x column (categories, numbers or none, the row index serving as x), value
// columns keyed by name, and `start`, the first entry shown. Charts share it immutably; every
// copy takes a fresh id, so (id, revision) names one set of values for every cache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::components {

enum class ChartXKind : std::uint8_t { None = 0, Categories = 1, Numbers = 2 };

struct ChartColumn {
  std::string key;
  std::vector<double> values;
};

class ChartData {
 public:
  ChartData();
  ChartData(const ChartData& other);
  ChartData& operator=(const ChartData& other);
  ChartData(ChartData&&) noexcept = default;
  ChartData& operator=(ChartData&&) noexcept = default;

  static ChartData with_categories(std::vector<std::string> categories);
  static ChartData with_numbers(std::vector<double> xs);

  // Adds the column, or replaces the values of the column with that key where it stands.
  // Every call raises the revision.
  ChartData& set_column(std::string key, std::vector<double> values);
  // Makes the x column these categories; raises the revision.
  ChartData& set_categories(std::vector<std::string> categories);

  ChartXKind x_kind = ChartXKind::None;
  std::vector<std::string> categories;
  std::vector<double> x_numbers;
  std::vector<ChartColumn> columns;
  std::size_t start = 0;

  std::uint64_t id() const { return id_; }
  std::uint64_t revision() const { return revision_; }

  // Entries of the x column (or of the longest value column without one).
  std::size_t entry_count() const;
  // Rows shown: entries from `start` on, 0 when `start` is past them.
  std::size_t rows() const;
  const ChartColumn* column(std::string_view key) const;
  // The value of column `key` at row r (entry start + r): none when missing.
  std::optional<double> value(std::string_view key, std::size_t row) const;
  // The x number of row r: the number at start + r for numbers (NaN past the end), else r.
  double x_value(std::size_t row) const;

 private:
  std::uint64_t id_;
  std::uint64_t revision_ = 0;
};

using SharedChartData = std::shared_ptr<const ChartData>;

}  // namespace vorl::components
