#pragma once
// Where the files of local series are: a series that is one archive or image folder, or a
// series found inside a library folder. The local-archive and library-folder features make the
// ids and decide when a source goes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "src/records/manifest.h"
#include "src/storage/database.h"
#include "src/storage/error.h"

namespace velpra::storage {

struct LocalSource {
  // One archive file or image folder.
  struct Series {
    std::filesystem::path path;
    friend bool operator==(const Series&, const Series&) = default;
  };
  // A series by its name inside a library folder.
  struct Group {
    std::filesystem::path folder;
    std::string series;
    friend bool operator==(const Group&, const Group&) = default;
  };
  std::variant<Series, Group> kind;
  friend bool operator==(const LocalSource&, const LocalSource&) = default;
};

// Paths are stored as text that reads back to their bytes. A UTF-8 path is its own text, unless
// it begins with "file://". Any other is "file://" followed by its bytes with each ill-formed
// byte and each "%" as "%" and two hexadecimal digits (text::escape_ill_formed), so a plain
// absolute path stored by any writer, "%" and all, reads back as itself.
std::string stored_path_text(const std::filesystem::path& path);
std::filesystem::path path_of_stored_text(std::string_view text);

// The path of a one-file or one-folder local series, or none.
std::expected<std::optional<std::filesystem::path>, StorageError> get_local_series_path(
    LibraryDatabase& db, std::string_view id);

// The source of a local id: its one-file path when it has one, else its library-folder group,
// else none.
std::expected<std::optional<LocalSource>, StorageError> find_local_source(LibraryDatabase& db,
                                                                          std::string_view id);

// Every local source with its id: the one-file series first, then the library-folder groups.
std::expected<std::vector<std::pair<std::string, LocalSource>>, StorageError> list_local_sources(
    LibraryDatabase& db);

// Stores where a local id's files are. An id stored before keeps its first time added.
std::expected<void, StorageError> save_local_source(LibraryDatabase& db, std::string_view id,
                                                    const LocalSource& source,
                                                    std::int64_t added_at);
std::expected<void, StorageError> save_local_series(LibraryDatabase& db, std::string_view id,
                                                    const std::filesystem::path& path,
                                                    std::int64_t added_at);
// The same under the caller's lock and inside its transaction.
std::expected<void, StorageError> save_local_source(Connection& connection, std::string_view id,
                                                    const LocalSource& source,
                                                    std::int64_t added_at);

// A local chapter whose name is not UTF-8 once had the name read with U+FFFD in place of the bad
// bytes as its id. Moves what is stored under that old id (reading progress, history, read
// marks, bookmarks, downloads, updates, the chapter list) to the chapter's id of the manifest,
// unless another chapter of the manifest has the old id itself; of two chapters that once shared
// one id, the first in the manifest takes it. Nothing for other sources or for UTF-8 names.
std::expected<void, StorageError> carry_local_chapter_ids(LibraryDatabase& db,
                                                          const records::ParsedManifest& manifest);
// The same under the caller's lock and inside its transaction.
std::expected<void, StorageError> carry_local_chapter_ids(Connection& connection,
                                                          const records::ParsedManifest& manifest);

}  // namespace velpra::storage
