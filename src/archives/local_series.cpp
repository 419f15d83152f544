/*
 * Turns a picked archive or folder, or the archives of one series in a library folder, into a
 * series record with its chapters. read_local_source branches on the kind of source: a path is
 * scanned by scan_local_path, a group is walked by next_group_entry, and both lead to
 * build_local_series. Entries must be in reading order before the build, because fallback chapter
 * numbers, fallback metadata and the cover all depend on position. Up to the build, failures
 * travel as LocalError; inside it a missing value takes a fallback or stays empty. The id from
 * local_series_id also names the folder the cover is copied into.
 */
#include "src/archives/local_series.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "src/archives/archive_pages.h"
#include "src/archives/page_names.h"
#include "src/crypto/sha256.h"
#include "base/text/case_mapping.h"
#include "base/text/float_text.h"
#include "base/text/utf8.h"
#include "base/text/white_space.h"
#include "base/url/file_url.h"

namespace velpra::archives {
namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& path) { return text::to_valid_utf8(path.native()); }

// A path that cannot be resolved, such as one that no longer exists, is used as given, so an id
// can still be made from it, though it then depends on how the path is spelled.
fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// Keeps 24 of the 64 hexadecimal digits, which is 96 bits of the hash.
std::string short_digest(std::string_view bytes) {
  return crypto::sha256_hex(bytes).substr(0, 24);
}

// What lstat says of the path: a plain file (not a folder, not a link), or none when unreadable.
std::optional<bool> is_plain_file(const fs::path& path) {
  // lstat does not follow links, so a link gives false just as a folder does.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
}

// stat follows links, so the time is that of the target. Fractions of a second are dropped, and a
// time before 1970 counts as none.
std::optional<std::int64_t> modified_seconds(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

// The reference points into `source` and must not outlive it.
const fs::path& source_path(const LocalSource& source) {
  if (const auto* series = std::get_if<LocalSource::Series>(&source.kind)) return series->path;
  return std::get<LocalSource::Group>(source.kind).folder;
}

url::Url file_url_or_root(const fs::path& path) {
  if (auto url = local_file_url(path)) return *std::move(url);
  return *url::parse("file:///");
}

// A group carries its own name, and an archive gives its name without the extension. A folder
// keeps its whole name, since a dot there starts no extension: "Vol. 1" stays "Vol. 1".
std::string series_title(const LocalSource& source) {
  if (const auto* group = std::get_if<LocalSource::Group>(&source.kind)) return group->series;
  fs::path path = std::get<LocalSource::Series>(source.kind).path;
  if (is_plain_file(path).value_or(false)) return path_text(path.filename().stem());
  // A folder picked as "/comics/Foo/" is named by its last component.
  while (path.filename().empty() && path.has_relative_path()) path = path.parent_path();
  // For "/" the loop stops at once, as there is no relative part left, and the title is empty.
  return path_text(path.filename());
}

std::optional<ComicMeta> series_meta(const LocalSource& source,
                                     std::span<const MetaEntry> entries) {
  if (const auto* series = std::get_if<LocalSource::Series>(&source.kind)) {
    std::error_code ec;
    // ComicInfo lying in the series folder itself wins over that of the first chapter. A picked
    // archive is no directory, so its metadata comes from its entry below.
    if (fs::is_directory(series->path, ec)) {
      if (auto meta = read_folder_comic_info(series->path)) return meta;
    }
  }
  // Only the first entry is asked. If it has no metadata the series has none, even when a later
  // chapter does.
  if (!entries.empty()) return entries.front().meta;
  return std::nullopt;
}

// A ComicInfo number that reads as a finite decimal not below zero, in its shortest form.
std::optional<std::string> meta_number(const std::optional<std::string>& number) {
  if (!number) return std::nullopt;
  std::string_view digits = text::trim_white_space(*number);
  // std::from_chars takes no leading plus sign, so "+5" would be refused without this.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "12a" parses as 12 but stops at the "a", so it is refused.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  // std::from_chars also accepts "inf" and "nan", which are no chapter numbers.
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  // Negative zero gets past the check above, as it is not less than zero; adding 0.0 makes it
  // positive.
  return text::plain_decimal(value + 0.0);  // -0 reads as 0
}

// Copies the first page of the first chapter to covers_root / id / "cover." + extension.
std::optional<url::Url> make_cover(const LocalEntry& first, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error code is what counts here: create_directories also returns false when the folder is
  // already there.
  if (ec) return std::nullopt;
  fs::path written;
  if (first.is_archive) {
    auto archive = open_local_archive(first.path);
    if (!archive) return std::nullopt;
    auto pages = list_archive_pages(*archive);
    if (!pages || pages->empty()) return std::nullopt;
    auto stream = open_archive_entry(*archive, pages->front().index);
    if (!stream) return std::nullopt;
    written = folder / ("cover." + pages->front().extension);
    if (!copy_page_capped(*stream, written)) return std::nullopt;
  } else {
    auto pages = list_folder_pages(first.path);
    if (!pages || pages->empty()) return std::nullopt;
    const fs::path& page = pages->front();
    written = folder / ("cover." + lowercase_extension(path_text(page.filename())).value_or(""));
    // Without overwriting, building the same series a second time would fail on the cover left by
    // the first.
    fs::copy_file(page, written, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::nullopt;
  }
  return local_file_url(written);
}

}  // namespace

std::optional<url::Url> local_file_url(const fs::path& path) {
  std::error_code ec;
  // Makes the path absolute without resolving links, and the file need not exist.
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  // The URL escapes every byte that is not ASCII, so a name that is not UTF-8 keeps its bytes.
  return url::file_url_from_path(absolute.native());
}

std::string local_chapter_id(const fs::path& path) {
  return text::name_text(path.filename().native());
}

std::expected<std::vector<LocalEntry>, LocalError> scan_local_path(const fs::path& path) {
  // A path that lstat cannot read goes on to the folder listing, so the caller gets the listing's
  // error and not NoPages.
  if (is_plain_file(path).value_or(false)) {
    if (!is_archive_name(path_text(path.filename()))) {
      return std::unexpected(LocalError{LocalError::NoPages{}});
    }
    return std::vector<LocalEntry>{{local_chapter_id(path), path, true}};
  }
  auto listing = list_local_folder(path);
  if (!listing) return std::unexpected(std::move(listing.error()));
  return scan_local_listing(path, *listing);
}

std::expected<std::vector<LocalEntry>, LocalError> scan_local_listing(
    const fs::path& folder, std::span<const FolderEntry> listing) {
  std::vector<LocalEntry> entries;
  bool loose_pages = false;
  for (const FolderEntry& e : listing) {
    if (e.is_folder) {
      auto pages = list_folder_pages(e.path);
      // A subfolder that cannot be listed is passed over like one without images, so it does not
      // fail the whole scan.
      if (pages && !pages->empty()) entries.push_back({local_chapter_id(e.path), e.path, false});
    } else if (is_archive_name(e.name)) {
      entries.push_back({local_chapter_id(e.path), e.path, true});
    } else if (is_page_image(e.name)) {
      loose_pages = true;
    }
  }
  // Loose images count only when nothing else was found, so a "cover.jpg" beside chapter folders
  // does not become a chapter.
  if (entries.empty() && loose_pages) entries.push_back({".", folder, false});
  if (entries.empty()) return std::unexpected(LocalError{LocalError::NoPages{}});
  order_chapters(entries, [](const LocalEntry& e) { return path_text(e.path.filename()); });
  return entries;
}

std::optional<UnreadableArchive> first_unreadable_archive(std::span<const LocalEntry> entries,
                                                          const ArchiveOpener& open_archive) {
  for (const LocalEntry& e : entries) {
    if (!e.is_archive) continue;
    auto archive = open_archive(e.path);
    if (!archive) return UnreadableArchive{e, std::move(archive.error())};
    auto pages = list_archive_pages(*archive);
    if (!pages) return UnreadableArchive{e, std::move(pages.error())};
    if (pages->empty()) return UnreadableArchive{e, LocalError{LocalError::NoPages{}}};
  }
  return std::nullopt;
}

std::optional<UnreadableArchive> unreadable_series(std::span<const LocalEntry> entries,
                                                   const ArchiveOpener& open_archive) {
  std::optional<UnreadableArchive> first;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Checks one entry at a time. No failure means a readable archive or a chapter folder, and
    // either ends the search: for a bad, a good and a bad archive, two are opened and the result
    // is none. An empty list gives none as well.
    auto bad = first_unreadable_archive(entries.subspan(i, 1), open_archive);
    if (!bad) return std::nullopt;
    if (!first) first = std::move(bad);
  }
  return first;
}

std::optional<MetaEntry> next_group_entry(GroupCursor& cursor) {
  while (cursor.next < cursor.listing.size()) {
    // The cursor moves on before the entry is checked, so a skipped archive is not opened again
    // and the next call starts after the one returned.
    const FolderEntry& e = cursor.listing[cursor.next++];
    if (e.is_folder || !is_archive_name(e.name)) continue;
    std::optional<ComicMeta> meta = read_archive_comic_info(e.path);
    // The cursor's key must already come from series_group_key, since only the archive's side is
    // converted here.
    if (!meta || !meta->series || series_group_key(*meta->series) != cursor.key) continue;
    return MetaEntry{{local_chapter_id(e.path), e.path, true}, std::move(meta)};
  }
  return std::nullopt;
}

std::string series_group_key(std::string_view series) {
  return text::lowercase(text::collapse_whitespace(series));
}

// Canonical paths give "/comics/./Foo" and "/comics/Foo/" one id while the folder exists.
std::string path_series_id(const fs::path& path) {
  // Of the bytes: two names that differ only where they are not UTF-8 are two series.
  return short_digest(canonical_or_same(path).native());
}

std::string local_series_id(const LocalSource& source) {
  if (const auto* series = std::get_if<LocalSource::Series>(&source.kind)) {
    return path_series_id(series->path);
  }
  const auto& group = std::get<LocalSource::Group>(source.kind);
  // The separator keeps folder and key apart: without it, folder "/a" with key "bc" and folder
  // "/ab" with key "c" would both hash "/abc".
  return short_digest(canonical_or_same(group.folder).native() + '\x1f' +
                      series_group_key(group.series));
}

records::ParsedManifest build_local_series(const LocalSource& source,
                                           std::span<const MetaEntry> entries,
                                           const fs::path& covers_root) {
  const std::string id = local_series_id(source);
  const std::optional<ComicMeta> meta = series_meta(source, entries);

  records::ParsedManifest out;
  records::Manga& manga = out.manga;
  manga.id.text = id;
  manga.title = meta && meta->series ? *meta->series : series_title(source);
  if (meta) {
    manga.description = meta->summary.value_or("");
    manga.authors = meta->authors;
    manga.artists = meta->artists;
    if (meta->format) {
      manga.format = *meta->format == ComicFormat::Manga ? records::MangaFormat::Manga
                                                         : records::MangaFormat::Comic;
    }
  }
  manga.attribution.source.text = std::string(kLocalSourceId);
  manga.attribution.source_name = std::string(kLocalSourceName);
  manga.attribution.original_url = file_url_or_root(canonical_or_same(source_path(source)));

  // A folder of loose pages is named by the series title, and a number in that title is not a
  // chapter number. Such a chapter is numbered by its ComicInfo or else "1".
  const bool single_folder_chapter = entries.size() == 1 && entries.front().entry.title == ".";
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const LocalEntry& entry = entries[j].entry;
    const std::optional<ComicMeta>& chapter_meta = entries[j].meta;
    const std::string name = entry.title == "."  ? manga.title
                             : entry.is_archive ? path_text(entry.path.filename().stem())
                                                : path_text(entry.path.filename());
    records::Chapter chapter;
    chapter.id.text = entry.title;
    std::optional<std::string> number =
        meta_number(chapter_meta ? chapter_meta->number : std::nullopt);
    if (!number && !single_folder_chapter) number = chapter_number_from_name(name);
    // The last resort is the position, counted from 1, so the third entry becomes "3".
    chapter.number = number ? *std::move(number) : std::to_string(j + 1);

    std::optional<std::string> title = chapter_meta ? chapter_meta->title : std::nullopt;
    // A chapter title that only repeats the series title is dropped, which lets the file name
    // supply one below.
    if (title && text::equals_ascii_case_insensitive(*title, manga.title)) title.reset();
    // A lone chapter takes no title from its name, as that name usually serves as the series title
    // already.
    if (!title && entries.size() > 1) title = chapter_title_from_name(name);
    chapter.title = title.value_or("");

    chapter.volume = chapter_meta ? chapter_meta->volume : std::nullopt;
    chapter.groups.emplace(std::string(kLocalGroupName),
                           records::GroupPages(records::GroupPages::AdapterPath(entry.title)));
    chapter.published_at_unix = modified_seconds(entry.path);
    out.chapters.push_back(std::move(chapter));
  }
  // Only the first chapter is tried. When its page cannot be copied, the series is returned
  // without a cover.
  if (!entries.empty()) manga.cover = make_cover(entries.front().entry, covers_root / id);
  return out;
}

std::expected<records::ParsedManifest, LocalError> build_local_group_series(
    const LocalSource& source, std::span<const std::string> names,
    std::span<const ComicMeta> metas, const fs::path& covers_root) {
  const auto* group = std::get_if<LocalSource::Group>(&source.kind);
  // Names and metadata are paired by index, so lists of different lengths cannot be matched up and
  // the files are read again.
  if (!group || names.size() != metas.size()) return read_local_source(source, covers_root);
  if (names.empty()) return std::unexpected(LocalError{LocalError::NoPages{}});
  std::vector<MetaEntry> entries;
  entries.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Each name is a chapter id, so name_bytes has to give back the file name's bytes before the
    // path is formed. Nothing is sorted here: the names must arrive in reading order.
    entries.push_back({{names[i], group->folder / text::name_bytes(names[i]), true}, metas[i]});
  }
  return build_local_series(source, entries, covers_root);
}

std::expected<records::ParsedManifest, LocalError> read_local_source(
    const LocalSource& source, const fs::path& covers_root) {
  std::vector<MetaEntry> entries;
  if (const auto* series = std::get_if<LocalSource::Series>(&source.kind)) {
    auto scanned = scan_local_path(series->path);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    for (LocalEntry& e : *scanned) {
      std::optional<ComicMeta> meta =
          e.is_archive ? read_archive_comic_info(e.path) : read_folder_comic_info(e.path);
      // The entry is moved only after its path has served to read the metadata above.
      entries.push_back({std::move(e), std::move(meta)});
    }
  } else {
    const auto& group = std::get<LocalSource::Group>(source.kind);
    auto listing = list_local_folder(group.folder);
    if (!listing) return std::unexpected(std::move(listing.error()));
    // The cursor keeps only a span, so `listing` must live as long as the walk.
    GroupCursor cursor{*listing, series_group_key(group.series)};
    while (auto next = next_group_entry(cursor)) entries.push_back(*std::move(next));
    if (entries.empty()) return std::unexpected(LocalError{LocalError::NoPages{}});
    // The walk yields listing order, while scan_local_path has sorted its entries already. Without
    // this sort, a group's fallback numbers and cover could come from the wrong archive.
    order_chapters(entries, [](const MetaEntry& e) { return path_text(e.entry.path.filename()); });
  }
  return build_local_series(source, entries, covers_root);
}

}  // namespace velpra::archives
