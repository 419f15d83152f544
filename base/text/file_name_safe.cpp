/*
 * Turns a text into one file name, in two variants that share spaced_name, which swaps unwanted
 * characters for spaces, collapses them and cuts the length. Each variant then trims dots and
 * spaces, falls back to a default name when nothing is left, and only after that looks for a
 * reserved device name, so the check sees the trimmed name.
 */
#include "base/text/file_name_safe.h"

#include <algorithm>
#include <array>

#include "base/text/utf8.h"
#include "base/text/white_space.h"

namespace velpra::text {
namespace {

constexpr std::size_t kMaxChars = 80;
constexpr std::string_view kForbidden = "\"*/:<>?\\|";

// Compares the part before the first dot, so "COM1.part" counts as COM1, while "com10" has five
// characters and passes. `lowest_port_digit` decides whether COM0 and LPT0 count: '0' includes
// them, '1' does not.
bool is_reserved_device(std::string_view name, char lowest_port_digit) {
  const auto stem = name.substr(0, name.find('.'));
  std::string upper(stem);
  std::ranges::transform(upper, upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::ranges::find(kPlain, upper) != kPlain.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= lowest_port_digit && upper[3] <= '9';
}

// Keeps at most `count` code points of well-formed UTF-8.
std::string_view first_chars(std::string_view text, std::size_t count) {
  // Each step takes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
  // splits a character.
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size() && n < count; ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// The forbidden and control characters as spaces, white space collapsed, at most 80 characters.
std::string spaced_name(std::string_view text) {
  // Comes first because first_chars counts on well-formed UTF-8.
  std::string spaced = to_valid_utf8(text);
  for (std::size_t i = 0; i < spaced.size(); ++i) {
    const auto c = static_cast<unsigned char>(spaced[i]);
    if (c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos) {
      spaced[i] = ' ';
    } else if (c == 0xC2 && i + 1 < spaced.size() &&
               static_cast<unsigned char>(spaced[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(spaced[i + 1]) <= 0x9F) {
      // U+0080..U+009F, the C1 controls: two bytes become one space.
      spaced.replace(i, 2, " ");
    }
  }
  // Collapsing comes before the cut, so doubled spaces do not use up the 80 characters. The cut
  // can leave a dot or space at the end, which the callers remove.
  return std::string(first_chars(collapse_whitespace(spaced), kMaxChars));
}

bool is_dot_or_space(char c) { return c == '.' || c == ' '; }

}  // namespace

std::string file_name_safe(std::string_view text) {
  std::string name = spaced_name(text);
  while (!name.empty() && is_dot_or_space(name.back())) name.pop_back();
  if (name.empty()) return "_";
  if (is_reserved_device(name, '1')) name.insert(0, "_");
  return name;
}

std::string safe_file_name(std::string_view text) {
  std::string name = spaced_name(text);
  while (!name.empty() && is_dot_or_space(name.back())) name.pop_back();
  std::size_t first = 0;
  while (first < name.size() && is_dot_or_space(name[first])) ++first;
  // Leading dots go here but not in file_name_safe: " .hidden. " gives "hidden" here and ".hidden"
  // there.
  name.erase(0, first);
  if (name.empty()) return "Untitled";
  if (is_reserved_device(name, '0')) name.insert(0, "_");
  return name;
}

}  // namespace velpra::text
