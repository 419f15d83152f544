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

bool is_archive_name(std::string_view path) {
  const std::optional<std::string> extension = lowercase_extension(path);
  return extension && (*extension == "cbz" || *extension == "zip");
}

std::weak_ordering chapter_name_compare(std::string_view a, std::string_view b) {
  // The extension would otherwise meet the ".5" of the next chapter, and "." sorts first.
  const auto stem = [](std::string_view name) {
    return is_archive_name(name) ? name.substr(0, name.rfind('.')) : name;
  };
  return natural_compare(stem(a), stem(b));
}

std::vector<NaturalChunk> natural_sort_chunks(std::string_view text) {
  // A byte of a character beyond ASCII is never an ASCII digit, so bytes run as characters do.
  std::vector<NaturalChunk> chunks;
  for (const char c : text) {
    const bool digit = is_digit(c);
    if (chunks.empty() || chunks.back().digit != digit) chunks.push_back({digit, {}});
    chunks.back().text.push_back(c);
  }
  return chunks;
}

std::string natural_sort_key(std::string_view text) {
  // Runs alternate between digits and the rest. A run of digits becomes "0", the count of its
  // significant digits (the number of bytes of that count, then the count, big-endian) and those
  // digits: longer numbers sort later, and "007" reads as "7". "0" sorts against the first byte
  // of another run as any digit does, since that byte is never a digit. Any other run is its
  // bytes, a zero byte written as 0 1, ended by 0 0, so that a run sorts before every longer run
  // it begins.
  std::string key;
  key.reserve(text.size() + 8);
  for (const NaturalChunk& chunk : natural_sort_chunks(text::lowercase(text))) {
    const std::string& run = chunk.text;
    if (chunk.digit) {
      const std::size_t first = std::min(run.find_first_not_of('0'), run.size());
      const std::uint64_t count = run.size() - first;
      int bytes = 0;
      while (bytes < 8 && (count >> (8 * bytes)) != 0) ++bytes;
      key.push_back('0');
      key.push_back(static_cast<char>(bytes));
      for (int b = bytes - 1; b >= 0; --b) key.push_back(static_cast<char>((count >> (8 * b)) & 0xff));
      key.append(run, first);
    } else {
      for (const char c : run) {
        key.push_back(c);
        if (c == '\0') key.push_back('\1');
      }
      key.push_back('\0');
      key.push_back('\0');
    }
  }
  return key;
}

std::weak_ordering natural_compare(std::string_view a, std::string_view b) {
  const int c = natural_sort_key(a).compare(natural_sort_key(b));
  return c < 0 ? std::weak_ordering::less
               : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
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
