#pragma once
// Reading a Mihon or Tachiyomi backup (".tachibk": one Protocol Buffers message, gzipped or
// plain) into the little the import uses: the library's series with their chapters, read marks,
// visits and categories, the categories, and the source names. Everything else is skipped.
// Touches no shared state; runs on whatever thread calls it.
//
// A hostile file cannot exhaust memory: the file, the decompressed bytes and what is kept of them
// are all bounded, and a file over any bound gives TooLarge with nothing kept.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace velpra::imports::mihon {

struct MihonChapter {
  std::string url;
  // Below zero means "no number", as for a chapter written without one.
  float number = -1.0f;
  bool read = false;
};

struct MihonVisit {
  std::string chapter_url;
  std::int64_t last_read_ms = 0;
};

struct MihonCategory {
  std::int64_t order = 0;
  std::string name;
};

struct MihonSeries {
  std::int64_t source = 0;
  std::string url;  // absolute or relative to the source's site
  std::string title;
  std::vector<std::string> authors;  // creator names in order of first appearance, each once
  std::string description;
  std::string cover_url;
  std::vector<std::int64_t> categories;  // the `order` of categories of the same backup
  std::vector<MihonChapter> chapters;
  std::vector<MihonVisit> visits;
  std::int64_t status = 0;
  std::int64_t date_added_ms = 0;
  bool favorite = true;
};

struct MihonBackup {
  std::vector<MihonSeries> series;         // file order
  std::vector<MihonCategory> categories;   // file order; only those with a name
  std::map<std::int64_t, std::string> source_names;
};

struct BackupReadError {
  enum class Kind : std::uint8_t { Unreadable, TooLarge, NotABackup };
  Kind kind = Kind::NotABackup;
  std::string detail;  // Unreadable: the system's text
  friend bool operator==(const BackupReadError&, const BackupReadError&) = default;
};

// "the file couldn't be read: {detail}", "the file is larger than a backup can be" or
// "this isn't a Mihon or Tachiyomi backup".
std::string display(const BackupReadError& error);

// What a backup may hold. The defaults are the program's; tests lower them to reach the edges.
struct BackupLimits {
  std::size_t file_bytes = 64u << 20;        // the file as stored
  std::size_t inflated_bytes = 256u << 20;   // all gzip members together
  std::size_t series = 100'000;
  std::size_t entries_per_series = 100'000;  // chapters, and visits, of one series
  std::size_t entries = 20'000'000;          // chapters and visits of all series
  std::size_t categories_per_series = 10'000;
  std::size_t category_messages = 10'000;
  std::size_t kept_bytes = std::size_t{512} << 20;  // texts plus a fixed cost per record
};

// The backup in `bytes` (gzip members decoded in turn, else the message itself).
std::expected<MihonBackup, BackupReadError> parse_mihon_backup(std::span<const std::byte> bytes,
                                                               const BackupLimits& limits = {});

// The backup in the file at `path`; no more than one byte past the file limit is read.
std::expected<MihonBackup, BackupReadError> read_mihon_backup(const std::filesystem::path& path,
                                                              const BackupLimits& limits = {});

// A text field as kept: invalid UTF-8 replaced, at most `max_chars` code points, each control
// character a space, then trimmed of white space.
std::string clean_backup_text(std::string_view bytes, std::size_t max_chars);

}  // namespace velpra::imports::mihon
