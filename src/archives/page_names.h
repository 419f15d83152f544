#pragma once
// The rules every local operation applies to names the user chose: which files are page images,
// the natural order of names, and the chapter number and title a file name carries.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/archives/marked_number.h"

namespace velpra::archives {

// The text after the last dot of the path's file name, ASCII letters lowercased ("P01.JPG" gives
// "jpg", "page." the empty text). None without a dot, for ".." and for names like ".hidden".
std::optional<std::string> lowercase_extension(std::string_view path);

// Whether the file name ends in jpg, jpeg, png, webp or gif, in any letter case.
bool is_page_image(std::string_view path);

// Whether the file name's extension is cbz or zip, in any letter case.
bool is_archive_name(std::string_view path);

// A run of a text: only ASCII digits, or only other characters.
struct NaturalChunk {
  bool digit = false;
  std::string text;

  bool operator==(const NaturalChunk&) const = default;
};

// The text taken apart into its runs, in order: none is empty, neighbours differ in `digit`,
// letters keep their case; an empty text has none.
std::vector<NaturalChunk> natural_sort_chunks(std::string_view text);

// Natural order: both texts lowercased, runs of ASCII digits compared by value ("page2" before
// "page10", "img007" equal to "img7"), other runs bytewise; with all runs equal, fewer runs first.
std::weak_ordering natural_compare(std::string_view a, std::string_view b);

// The reading order of chapter names: the natural order of the names with an archive's ".cbz" or
// ".zip" left out, so that "Ch. 010.cbz" comes before "Ch. 010.5.cbz" as "Ch. 010" before
// "Ch. 010.5". Names equal in it are left to the caller's order.
std::weak_ordering chapter_name_compare(std::string_view a, std::string_view b);

// A text whose byte order is the natural order of `text`, for sorting many names: each name is
// lowercased and taken apart once, and comparisons are plain byte comparisons.
std::string natural_sort_key(std::string_view text);

// The number run that names the chapter: the first run after a chapter word ("ch", "chapter",
// "c", "#", "ep", ...), else the last run that is not the volume run. A run is ASCII digits with
// at most one "." between digits. `offset` is a byte offset into `name`; `digits` views `name`.
std::optional<DigitRun> find_chapter_number_run(std::string_view name);

// The chapter run as the shortest decimal ("012" gives "12", "10.50" gives "10.5").
std::optional<std::string> chapter_number_from_name(std::string_view name);

// What follows the chapter run, less leading white space and "-_.:–—)]" and trailing white
// space; the whole name trimmed when it has no run. May be empty.
std::string chapter_title_from_name(std::string_view name);

}  // namespace velpra::archives
