/*
 * Moves entries into a trash folder and back, keeping all state on disk as pairs: "files/NAME"
 * holds the entry and "info/NAME.trashinfo" records its origin and deletion date. Trashing picks a
 * trash on the entry's own device, claims a name by creating the info file, then renames the entry
 * in. Restoring tries the recorded item first, otherwise searches the candidate trashes for the
 * latest match, renames it out and only then deletes the info file. Both directions depend on that
 * order, so that an entry in the trash keeps the record of where it came from.
 */
#include "ui-library/components/files/fs/trash_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <tuple>

#include "base/url/percent_encoding.h"
#include "ui-library/components/files/fs/local_ops.h"
#include "ui-library/components/files/fs/paths.h"

namespace vorl::components::trash_store {

namespace {

using std::filesystem::path;

// Returns 0 when the file cannot be examined, which makes it the oldest in the tie-break of
// `latest_item_for`.
std::int64_t modified_ns(const path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The top folder of the mount that holds `p` (or its nearest existing ancestor).
std::optional<path> mount_top(path p) {
  // Works in two climbs: first up to something that exists, then on while the parent has the same
  // device number. With another file system mounted at "/mnt/usb", "/mnt/usb/a/b" stops at
  // "/mnt/usb", because "/mnt" is on a different device. `stat` follows links, so a link is judged
  // by its target.
  p = p.lexically_normal();
  struct stat st {};
  while (::stat(p.c_str(), &st) != 0) {
    if (!p.has_relative_path()) return std::nullopt;
    p = p.parent_path();
  }
  while (p.has_relative_path()) {
    struct stat up {};
    path parent = p.parent_path();
    if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    p = parent;
  }
  return p;
}

bool is_dir(const path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `lstat` looks at the link itself, so a link whose target is gone still counts as an entry that
// can be trashed, restored or in the way.
bool exists_no_follow(const path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// The trash folder holding an item (".../Trash/files/NAME" → ".../Trash").
path trash_of_item(const path& item) { return item.parent_path().parent_path(); }

// The suffix is appended to the full name rather than replacing an extension: ".../files/a.txt"
// pairs with ".../info/a.txt.trashinfo". `read_info` does the reverse.
path info_of_item(const path& item) {
  return trash_of_item(item) / "info" / (item.filename().native() + ".trashinfo");
}

// The folder relative `Path` values of a trash are taken from: its mount's top, or "/" for the
// home trash, whose paths are absolute.
path top_of_trash(const path& trash) {
  auto home = home_trash();
  if (home && same_path(*home, trash)) return "/";
  return mount_top(trash).value_or("/");
}

}  // namespace

std::optional<path> home_trash() {
  // Only absolute values count; a relative or empty XDG_DATA_HOME falls through to HOME, and
  // without a usable HOME there is no home trash.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return path(data) / "Trash";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return path(home) / ".local/share/Trash";
  return std::nullopt;
}

std::vector<path> trashes_for(const path& p) {
  std::vector<path> out;
  auto home = home_trash();
  if (home) out.push_back(*home);
  auto top = mount_top(p);
  // The home trash need not exist yet, since `mount_top` climbs to its nearest existing ancestor.
  // The mount's own trashes are added only when its top differs from the home trash's, or when
  // there is no home trash. The folders returned may be missing, so callers have to check.
  auto home_top = home ? mount_top(*home) : std::nullopt;
  if (top && !(home_top && same_path(*top, *home_top))) {
    out.push_back(*top / ".Trash" / std::to_string(::getuid()));
    out.push_back(*top / (".Trash-" + std::to_string(::getuid())));
  }
  return out;
}

std::optional<TrashItem> read_info(const path& info, const path& top) {
  std::ifstream in(info, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  bool in_group = false;
  std::optional<std::string> original;
  std::string date;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      // Keys count only inside this group; any other header switches reading off again. If a key
      // is repeated within it, the last value wins.
      in_group = line == "[Trash Info]";
      continue;
    }
    if (!in_group) continue;
    if (line.starts_with("Path=")) original = velpra::url::percent_decode(line.substr(5));
    if (line.starts_with("DeletionDate=")) date = line.substr(13);
  }
  // An item without an origin cannot be put back, so it is rejected. A missing date is accepted
  // and stays empty, which sorts before every real date.
  if (!original || original->empty()) return std::nullopt;
  std::string name = info.filename().native();
  if (!name.ends_with(".trashinfo")) return std::nullopt;
  // Cuts the ten characters of ".trashinfo", which the check above has shown to be there:
  // "a.txt.trashinfo" names the item "a.txt".
  name.resize(name.size() - 10);
  TrashItem item;
  item.info = info;
  item.item = info.parent_path().parent_path() / "files" / name;
  path decoded(*original);
  item.original = decoded.is_absolute() ? decoded : top / decoded;
  item.deletion_date = date;
  item.info_modified_ns = modified_ns(info);
  return item;
}

std::vector<TrashItem> list_items(const path& trash) {
  std::vector<TrashItem> items;
  auto entries = local_fs::read_dir(trash / "info");
  // An unreadable or missing info folder counts as an empty trash, not as an error.
  if (!entries) return items;
  path top = top_of_trash(trash);
  for (const auto& entry : *entries) {
    if (entry.kind == EntryKind::Dir) continue;
    if (auto item = read_info(entry.path, top)) items.push_back(std::move(*item));
  }
  return items;
}

std::optional<TrashItem> latest_item_for(const path& p) {
  std::optional<TrashItem> best;
  // Compares date first, then modification time, then info path. Dates in the fixed-width form
  // order correctly as text. The tuple holds references, so it must not outlive its item.
  auto key = [](const TrashItem& i) {
    return std::tie(i.deletion_date, i.info_modified_ns, i.info);
  };
  for (const auto& trash : trashes_for(p)) {
    if (!is_dir(trash)) continue;
    for (auto& item : list_items(trash)) {
      // An info file whose entry has gone from the files folder cannot be restored, so it must not
      // win over an older complete pair.
      if (!same_path(item.original, p) || !exists_no_follow(item.item)) continue;
      if (!best || key(item) > key(*best)) best = std::move(item);
    }
  }
  return best;
}

namespace {

// The trash for an entry on this device, made when missing, and the folder its info paths are
// relative to (none: absolute).
std::optional<std::pair<path, std::optional<path>>> trash_for_new_item(const path& p) {
  struct stat entry {};
  if (::lstat(p.c_str(), &entry) != 0) return std::nullopt;
  auto home = home_trash();
  if (home) {
    // Errors are ignored here because the `stat` below decides whether the trash is usable.
    std::error_code ec;
    std::filesystem::create_directories(*home / "files", ec);
    std::filesystem::create_directories(*home / "info", ec);
    struct stat st {};
    // A rename cannot cross file systems, so the home trash is taken only when it shares the
    // entry's device.
    if (::stat(home->c_str(), &st) == 0 && st.st_dev == entry.st_dev) {
      return std::pair{*home, std::optional<path>()};
    }
  }
  // Starts from the parent because `mount_top` follows links: a link pointing into another mount
  // must go to the trash of the mount that holds the link.
  auto parent = p.parent_path();
  auto top = mount_top(parent.empty() ? path("/") : parent);
  if (!top) return std::nullopt;
  // The folders are made for the owner only. The results of `mkdir` are not read, since an
  // existing folder is fine; the check afterwards covers real failures.
  path trash = *top / (".Trash-" + std::to_string(::getuid()));
  ::mkdir(trash.c_str(), 0700);
  ::mkdir((trash / "files").c_str(), 0700);
  ::mkdir((trash / "info").c_str(), 0700);
  if (!is_dir(trash / "files") || !is_dir(trash / "info")) return std::nullopt;
  return std::pair{trash, std::optional<path>(*top)};
}

// Encodes each component separately so that the slashes between them stay literal. The root
// component is skipped and its slash put back before the first name, so "/home/x" stays absolute
// and "docs/x" gets no leading slash.
std::string encode_trash_path(const path& p) {
  std::string out;
  bool first = true;
  for (const auto& part : p) {
    if (part == "/") continue;
    if (!first || p.is_absolute()) out += '/';
    first = false;
    out += velpra::url::percent_encode(part.native(), velpra::url::PercentEncodeSet::Component);
  }
  return out;
}

}  // namespace

FsResult<TrashedItem> move_to_trash(const path& raw) {
  path p = raw.lexically_normal();
  if (!exists_no_follow(p)) return std::unexpected(os_error(ENOENT));
  auto chosen = trash_for_new_item(p);
  if (!chosen) {
    return std::unexpected(other_error(fmt::format(
        "{} cannot be moved to the Trash: no Trash can take it here.", path_display_text(p))));
  }
  auto& [trash, relative_to] = *chosen;
  // On a mount's own trash the origin is stored relative to the top: "/mnt/usb/a" under "/mnt/usb"
  // is recorded as "a".
  path original = relative_to ? p.lexically_relative(*relative_to) : p;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string info_text =
      fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", encode_trash_path(original), date);
  std::string base = file_name_bytes(p);
  // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on up to 9999.
  for (int n = 1; n < 10000; ++n) {
    std::string name = n == 1 ? base : fmt::format("{}.{}", base, n);
    path info = trash / "info" / (name + ".trashinfo");
    // O_EXCL makes creating the info file the claim on the name: of two processes trashing the
    // same name, one gets EEXIST and moves on to the next number.
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(os_error(errno));
    }
    bool written =
        ::write(fd, info_text.data(), info_text.size()) == static_cast<ssize_t>(info_text.size());
    // The record is flushed before the entry moves. A short write counts as failure, and `fsync`
    // comes first in the expression so that it runs either way.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    path item = trash / "files" / name;
    if (!written) {
      ::unlink(info.c_str());
      return std::unexpected(os_error(EIO));
    }
    if (auto moved = local_fs::rename(p, item); !moved) {
      ::unlink(info.c_str());
      // A stray item without its info file holds the name: take the next one.
      if (moved.error().kind == FsErrorKind::AlreadyExists) continue;
      return std::unexpected(moved.error());
    }
    return TrashedItem{item};
  }
  return std::unexpected(os_error(EEXIST));
}

FsResult<void> restore(const path& p, const std::optional<TrashedItem>& recorded) {
  // Checked before the trash is touched, so an occupied place leaves item and info as they were.
  if (exists_no_follow(p)) return std::unexpected(already_exists(p));
  std::optional<TrashItem> chosen;
  if (recorded && exists_no_follow(recorded->item)) {
    path info = info_of_item(recorded->item);
    // The info file is read again because the recorded name may since have been reused for an
    // entry from elsewhere; a mismatch falls back to the search.
    auto item = read_info(info, top_of_trash(trash_of_item(recorded->item)));
    // Only while the item still is the one deleted from `p`.
    if (item && same_path(item->original, p)) chosen = std::move(item);
  }
  if (!chosen) chosen = latest_item_for(p);
  if (!chosen) return std::unexpected(does_not_exist(p));
  // On failure this returns before the info file is deleted, so the pair stays complete for
  // another attempt.
  if (auto moved = local_fs::rename(chosen->item, p); !moved) return moved;
  ::unlink(chosen->info.c_str());
  return {};
}

}  // namespace vorl::components::trash_store
