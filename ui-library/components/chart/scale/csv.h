#pragma once
// The CSV text of a chart's data: a header line, then one line per row; every line ends CR LF.
// Pure.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::components {

class ChartData;

// The field as it is when it holds no comma, double quote, CR or LF; else quoted with its
// double quotes doubled.
std::string csv_escape_field(std::string_view text);
// The shortest decimal that reads back as the same value, without exponent; empty when the
// value is not finite.
std::string csv_number_field(double value);
void append_csv_number_field(double value, std::string& out);

struct CsvSeries {
  std::string key;    // the value column
  std::string label;  // the header
};

// Header `first_header` and the series labels, then per row its x label and one value field
// per series (empty when the column, the entry or a finite value is missing).
std::string chart_csv_text(const ChartData& data, std::string_view first_header,
                           const std::vector<CsvSeries>& series,
                           const std::function<std::string(std::size_t)>& x_label);

}  // namespace vorl::components
