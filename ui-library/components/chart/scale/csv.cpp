/*
 * Turns chart columns into CSV text held in one string. Labels pass through the escaping, while
 * numbers are appended straight to the output.
 */
#include "ui-library/components/chart/scale/csv.h"

#include <cmath>

#include "base/text/float_text.h"
#include "ui-library/components/chart/data.h"

namespace vorl::components {

std::string csv_escape_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    // Doubles an inner quote, so `a"b` becomes `"a""b"`.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_number_field(double value) {
  std::string out;
  append_csv_number_field(value, out);
  return out;
}

void append_csv_number_field(double value, std::string& out) {
  if (std::isfinite(value)) velpra::text::append_plain_decimal(value, out);
}

std::string chart_csv_text(const ChartData& data, std::string_view first_header,
                           const std::vector<CsvSeries>& series,
                           const std::function<std::string(std::size_t)>& x_label) {
  std::vector<const ChartColumn*> columns;
  columns.reserve(series.size());
  std::string out = csv_escape_field(first_header);
  for (const CsvSeries& s : series) {
    out += ',';
    out += csv_escape_field(s.label);
    // A missing column stays as a null entry, keeping the fields in line with the headers.
    columns.push_back(data.column(s.key));
  }
  out += "\r\n";
  const std::size_t rows = data.rows();
  // An estimate only: three rows of two series reserve 3 × (12 + 28) = 120 bytes more.
  out.reserve(out.size() + rows * (12 + 14 * columns.size()));
  for (std::size_t r = 0; r < rows; ++r) {
    out += csv_escape_field(x_label(r));
    for (const ChartColumn* c : columns) {
      out += ',';
      // `x_label` gets the row counted from `start`, but values need the index into the whole
      // column.
      const std::size_t i = data.start + r;
      if (c && i < c->values.size()) append_csv_number_field(c->values[i], out);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace vorl::components
