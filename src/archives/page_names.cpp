#include "src/archives/page_names.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/text/case_mapping.h"
#include "base/text/chapter_number.h"
#include "base/text/utf8.h"
#include "base/text/white_space.h"

namespace velpra::archives {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The token starting at `pos`: a maximal run of digits or of anything else.
std::string_view token_at(std::string_view text, std::size_t pos) {
  const bool digits = is_digit(text[pos]);
  std::size_t end = pos + 1;
  while (end < text.size() && is_digit(text[end]) == digits) ++end;
  return text.substr(pos, end - pos);
}

std::weak_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::weak_ordering::less
               : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

// Code point at the start of the text, or none when it is not well-formed.
std::optional<std::pair<char32_t, std::size_t>> first_code_point(std::string_view text) {
  int32_t end = 0;
  UChar32 c = 0;
  U8_NEXT(text.data(), end, static_cast<int32_t>(text.size()), c);
  if (c < 0) return std::nullopt;
  return std::pair{static_cast<char32_t>(c), static_cast<std::size_t>(end)};
}

}  // namespace

std::optional<std::string> lowercase_extension(std::string_view path) {
  const std::string_view name = file_name(path);
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  if (text::check_utf8(ext)) return std::nullopt;
  return text::ascii_lowercase(ext);
}

bool is_page_image(std::string_view path) {
  static constexpr std::array<std::string_view, 5> kImages = {"jpg", "jpeg", "png", "webp", "gif"};
  const std::optional<std::string> ext = lowercase_extension(path);
  return ext && std::ranges::find(kImages, *ext) != kImages.end();
}

std::weak_ordering natural_compare_lowered(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::string_view ta = token_at(a, i);
    const std::string_view tb = token_at(b, j);
    i += ta.size();
    j += tb.size();
    std::weak_ordering order = std::weak_ordering::equivalent;
    if (is_digit(ta[0]) && is_digit(tb[0])) {
      const std::string_view va = ta.substr(std::min(ta.find_first_not_of('0'), ta.size()));
      const std::string_view vb = tb.substr(std::min(tb.find_first_not_of('0'), tb.size()));
      order = va.size() != vb.size() ? va.size() <=> vb.size() : compare_bytes(va, vb);
    } else {
      order = compare_bytes(ta, tb);
    }
    if (order != 0) return order;
  }
  // Equal so far: the text with tokens left over has more tokens.
  if (i < a.size()) return std::weak_ordering::greater;
  if (j < b.size()) return std::weak_ordering::less;
  return std::weak_ordering::equivalent;
}

bool is_archive_name(std::string_view path) {
  const std::optional<std::string> extension = lowercase_extension(path);
  return extension && (*extension == "cbz" || *extension == "zip");
}

std::weak_ordering natural_compare(std::string_view a, std::string_view b) {
  return natural_compare_lowered(text::lowercase(a), text::lowercase(b));
}

bool natural_less(std::string_view a_lowered, std::string_view a, std::string_view b_lowered,
                  std::string_view b) {
  const std::weak_ordering order = natural_compare_lowered(a_lowered, b_lowered);
  if (order != 0) return order < 0;
  return a < b;
}

std::optional<DigitRun> find_chapter_number_run(std::string_view name) {
  const std::string lowered = text::lowercase(name);
  const std::string_view work = lowered.size() == name.size() ? std::string_view(lowered) : name;

  std::vector<DigitRun> runs;
  std::size_t pos = 0;
  while (pos < work.size()) {
    if (!is_digit(work[pos])) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    bool dotted = false;
    while (pos < work.size()) {
      if (is_digit(work[pos])) {
        ++pos;
      } else if (work[pos] == '.' && !dotted && pos + 1 < work.size() && is_digit(work[pos + 1])) {
        dotted = true;
        ++pos;
      } else {
        break;
      }
    }
    runs.push_back({start, name.substr(start, pos - start)});
  }
  if (runs.empty()) return std::nullopt;

  if (auto chapter = find_marked_number(work, runs, kChapterMarkers)) return chapter;
  const std::optional<DigitRun> volume = find_marked_number(work, runs, kVolumeMarkers);
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (!volume || it->offset != volume->offset) return *it;
  }
  return std::nullopt;
}

std::optional<std::string> chapter_number_from_name(std::string_view name) {
  const std::optional<DigitRun> run = find_chapter_number_run(name);
  if (!run) return std::nullopt;
  if (auto number = text::canonical_chapter_number(run->digits)) return number;
  return std::string(run->digits);
}

std::string chapter_title_from_name(std::string_view name) {
  const std::optional<DigitRun> run = find_chapter_number_run(name);
  if (!run) return std::string(text::trim_white_space(name));
  std::string_view rest = name.substr(run->offset + run->digits.size());
  while (!rest.empty()) {
    const auto cp = first_code_point(rest);
    if (!cp) break;
    const char32_t c = cp->first;
    const bool skipped = text::is_white_space(c) || c == U'-' || c == U'_' || c == U'.' ||
                         c == U':' || c == U'\u2013' || c == U'\u2014' || c == U')' || c == U']';
    if (!skipped) break;
    rest.remove_prefix(cp->second);
  }
  return std::string(text::trim_white_space(rest));
}

}  // namespace velpra::archives
