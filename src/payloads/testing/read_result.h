#pragma once
// Helpers for the payload reader tests: the outcome of a read as one comparable text.

#include <expected>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "base/testing/testdata_dir.h"
#include "src/payloads/error.h"

namespace velpra::payloads::testing {

// The message without the " at line L column C" that texts read from a body end with.
inline std::string without_position(std::string_view message) {
  static const std::regex position(" at line [0-9]+ column [0-9]+$");
  return std::regex_replace(std::string(message), position, "");
}

// "ok" for a record, else the error's message without its position.
template <class T>
std::string outcome(const std::expected<T, PayloadError>& result) {
  return result ? std::string("ok") : without_position(result.error().message);
}

// A JSON value as compact text; "absent" for none.
inline std::string json_text(const json::Value& value) { return json::write(value); }
inline std::string json_text(const std::optional<json::Value>& value) {
  return value ? json_text(*value) : "absent";
}

// The bytes of a file under the payload test data.
inline std::string read_test_file(std::string_view name) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/payloads/" + std::string(name),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velpra::payloads::testing
