/*
 * Tests a proposed name against one rule after another and returns the message of the first that
 * fails. The order decides which message a name with two faults gets, and the blank check has to
 * come first because a later rule reads the last byte.
 */
#include "ui-library/components/files/ops/entry_name.h"

#include <fmt/format.h>

#include <array>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"

namespace vorl::components {

namespace {

bool reserved_stem(std::string_view name) {
  auto dot = name.rfind('.');
  // Cuts at the last dot only: "con.txt" gives "con", while "con.tar.gz" gives "con.tar" and
  // passes. A leading dot cuts nothing, so ".con" stays whole.
  std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  if (stem.empty()) return false;
  std::string folded = velpra::text::ascii_lowercase(stem);
  static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  for (auto d : kDevices) {
    if (folded == d) return true;
  }
  if (folded.size() == 4 && (folded.starts_with("com") || folded.starts_with("lpt")) &&
      folded[3] >= '0' && folded[3] <= '9') {
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> validate_entry_name(std::string_view name) {
  if (velpra::text::trim_white_space(name).empty()) {
    return "A file or folder name must be provided.";
  }
  if (name == "." || name == "..") return fmt::format("The name {} is not valid.", name);
  // The length is given because the set ends in a NUL, which a view built from the bare literal
  // would lose.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return "A name cannot contain slashes.";
  }
  if (name.find_first_of("<>:\"|?*") != std::string_view::npos) {
    return "A name cannot contain any of < > : \" | ? *";
  }
  if (name.back() == ' ' || name.back() == '.') {
    return "A name cannot end with a period or a space.";
  }
  if (reserved_stem(name)) return fmt::format("The name {} is reserved by Windows.", name);
  return std::nullopt;
}

}  // namespace vorl::components
