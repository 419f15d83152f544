#include "ui-library/components/files/fs/local_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>
#include <functional>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "base/text/case_mapping.h"
#include "base/text/utf8.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/files/fs/in_parts.h"
#include "ui-library/components/files/fs/paths.h"

namespace vorl::components::local_fs {

namespace {

using std::filesystem::path;

// Closes a descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

FsError last_error() { return os_error(errno); }

std::mutex hook_mutex;
FaultHook fault_hook;

// Asks the test seam whether to fail here; 0 in the program.
int fault_at(std::string_view point, const path& p) {
  FaultHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = fault_hook;
  }
  return hook ? hook(point, p) : 0;
}

std::int64_t to_ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What examining an entry adds to its folder's record.
struct Details {
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

// The details of `name` inside the open folder `dir_fd` (AT_FDCWD with a path for a lone path).
std::optional<Details> examine_details(int dir_fd, const char* name) {
  struct stat own {};
  if (::fstatat(dir_fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  struct stat st = own;
  if (S_ISLNK(own.st_mode) && ::fstatat(dir_fd, name, &st, 0) != 0) {
    return Details{EntryKind::Symlink, static_cast<std::uint64_t>(own.st_size), to_ns(own.st_mtim)};
  }
  if (S_ISDIR(st.st_mode)) return Details{EntryKind::Dir, 0, to_ns(st.st_mtim)};
  // FIFOs, sockets and devices list as empty files: nothing reads them.
  return Details{EntryKind::File, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0,
                 to_ns(st.st_mtim)};
}

void set_details(DirEntry& entry, const Details& details) {
  entry.kind = details.kind;
  entry.size = details.size;
  entry.modified_ns = details.modified_ns;
  entry.detailed = true;
}

// The entry for `name` inside the open folder `dir_fd` (AT_FDCWD with a path for a lone path).
std::optional<DirEntry> examine(int dir_fd, const char* name, path entry_path,
                                std::string display) {
  const auto details = examine_details(dir_fd, name);
  if (!details) return std::nullopt;
  DirEntry entry;
  entry.path = std::move(entry_path);
  entry.name = std::move(display);
  entry.hidden = entry.name.starts_with('.');
  set_details(entry, *details);
  return entry;
}

std::string entry_name_of(const path& p) {
  std::string name = file_name_bytes(p);
  return name.empty() ? velpra::text::to_valid_utf8(p.native()) : velpra::text::to_valid_utf8(name);
}

bool exists_no_follow(const path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

FsError not_regular(const path& p) {
  return other_error(fmt::format("{} is not a regular file", path_display_text(p)));
}

FsError not_copyable(const path& p) {
  return other_error(fmt::format("{} is not a regular file, folder or link and cannot be copied",
                                 path_display_text(p)));
}

FsResult<void> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) return std::unexpected(other_error("failed to write whole buffer"));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Every copy is flushed before it takes its name. Asking for the write-back of each stretch as
// soon as it is copied lets the disk work while the rest is copied, so the flush at the end waits
// for the last stretch only instead of the whole file.
constexpr off_t kWritebackStretch = off_t{16} << 20;

struct Writeback {
  int out;
  off_t started = 0;  // bytes whose write-back was asked for
  off_t copied = 0;
  void advance(std::size_t n) {
    copied += static_cast<off_t>(n);
    if (copied - started < kWritebackStretch) return;
    ::sync_file_range(out, started, copied - started, SYNC_FILE_RANGE_WRITE);
    started = copied;
  }
};

// Copies the bytes of one open regular file into another, in the kernel where it can.
FsResult<void> copy_bytes(int in, int out) {
  Writeback writeback{out};
  bool kernel = true;
  while (kernel) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(kWritebackStretch), 0);
    if (n == 0) return {};
    if (n > 0) {
      writeback.advance(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      kernel = false;
    } else {
      return std::unexpected(last_error());
    }
  }
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (auto w = write_all(out, buffer, static_cast<std::size_t>(n)); !w) return w;
    writeback.advance(static_cast<std::size_t>(n));
  }
}

// Copies the regular file `name` of `src_dir` to `name` in `dst_dir` (created, never replacing);
// `flush` waits until its bytes are on the disk.
FsResult<void> copy_file_at(int src_dir, const char* src_name, int dst_dir, const char* dst_name,
                            bool follow, bool flush, const path& shown) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  Fd in(::openat(src_dir, src_name, flags));
  if (!in.valid()) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_copyable(shown));
  Fd out(::openat(dst_dir, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  st.st_mode & 07777));
  if (!out.valid()) return std::unexpected(last_error());
  if (auto r = copy_bytes(in.get(), out.get()); !r) return r;
  if (int e = fault_at("copy-file", shown); e != 0) return std::unexpected(os_error(e));
  if (flush && ::fdatasync(out.get()) != 0) return std::unexpected(last_error());
  return {};
}

// Removes everything inside the open folder `fd`, walking down without recursion and never
// entering a link. Takes ownership of `fd`.
FsResult<void> empty_folder(int fd) {
  struct Frame {
    DIR* dir;
    std::string name;  // this folder's name in the frame below
  };
  std::vector<Frame> stack;
  DIR* top = ::fdopendir(fd);
  if (top == nullptr) {
    FsError e = last_error();
    ::close(fd);
    return std::unexpected(e);
  }
  stack.push_back({top, {}});
  auto close_all = [&] {
    for (auto& f : stack) ::closedir(f.dir);
    stack.clear();
  };
  bool rewound = false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    int dfd = ::dirfd(frame.dir);
    errno = 0;
    dirent* item = ::readdir(frame.dir);
    if (item == nullptr) {
      if (errno != 0) {
        FsError e = last_error();
        close_all();
        return std::unexpected(e);
      }
      // Entries removed while reading may hide others: look once more before leaving.
      if (!rewound) {
        ::rewinddir(frame.dir);
        rewound = true;
        continue;
      }
      rewound = false;
      if (stack.size() == 1) break;
      std::string name = std::move(frame.name);
      ::closedir(frame.dir);
      stack.pop_back();
      if (::unlinkat(::dirfd(stack.back().dir), name.c_str(), AT_REMOVEDIR) != 0) {
        FsError e = last_error();
        close_all();
        return std::unexpected(e);
      }
      continue;
    }
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    rewound = false;
    struct stat st {};
    if (::fstatat(dfd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      FsError e = last_error();
      close_all();
      return std::unexpected(e);
    }
    if (S_ISDIR(st.st_mode)) {
      if (int e = fault_at("walk", item->d_name); e != 0) {
        close_all();
        return std::unexpected(os_error(e));
      }
      int child = ::openat(dfd, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        DIR* d = ::fdopendir(child);
        if (d == nullptr) {
          FsError e = last_error();
          ::close(child);
          close_all();
          return std::unexpected(e);
        }
        stack.push_back({d, std::string(name)});
        continue;
      }
      // Swapped for a link since: fall through and remove the link itself.
      if (errno != ELOOP && errno != ENOTDIR) {
        FsError e = last_error();
        close_all();
        return std::unexpected(e);
      }
    }
    if (::unlinkat(dfd, item->d_name, 0) != 0 && errno != ENOENT) {
      FsError e = last_error();
      close_all();
      return std::unexpected(e);
    }
  }
  close_all();
  return {};
}

// Removes a tree (or a single entry) by its path, never following a link.
FsResult<void> remove_tree(const path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(p.c_str()) != 0) return std::unexpected(last_error());
    return {};
  }
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  if (auto r = empty_folder(fd); !r) return r;
  if (::rmdir(p.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

FolderId folder_id(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Copies the folder open as `src_fd` into the empty folder open as `dst_fd`, iteratively. A link
// is copied as what it leads to; a folder that is being copied already (reached again through a
// link) or the copy itself stops the copy, which would otherwise never end. Anything that is not
// a file or folder stops it too.
FsResult<void> copy_folder(int src_fd, int dst_fd, const path& src_path) {
  struct Frame {
    DIR* dir;
    Fd dst;
    path shown;
    FolderId id;
  };
  std::vector<Frame> stack;
  struct stat top_st {};
  struct stat copy_st {};
  if (::fstat(src_fd, &top_st) != 0 || ::fstat(dst_fd, &copy_st) != 0) {
    FsError e = last_error();
    ::close(src_fd);
    ::close(dst_fd);
    return std::unexpected(e);
  }
  const FolderId copy_id = folder_id(copy_st);
  DIR* top = ::fdopendir(src_fd);
  if (top == nullptr) {
    FsError e = last_error();
    ::close(src_fd);
    ::close(dst_fd);
    return std::unexpected(e);
  }
  stack.push_back({top, Fd(dst_fd), src_path, folder_id(top_st)});
  auto fail = [&](FsError e) -> FsResult<void> {
    for (auto& f : stack) ::closedir(f.dir);
    stack.clear();
    return std::unexpected(std::move(e));
  };
  auto walked_into_again = [&](FolderId id) {
    return id == copy_id ||
           std::ranges::any_of(stack, [&](const Frame& f) { return f.id == id; });
  };
  while (!stack.empty()) {
    Frame& frame = stack.back();
    int sfd = ::dirfd(frame.dir);
    errno = 0;
    dirent* item = ::readdir(frame.dir);
    if (item == nullptr) {
      if (errno != 0) return fail(last_error());
      ::closedir(frame.dir);
      stack.pop_back();
      continue;
    }
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    path shown = frame.shown / std::string(name);
    struct stat st {};
    if (::fstatat(sfd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_error());
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::fstatat(sfd, item->d_name, &st, 0) != 0) return fail(last_error());
    int dfd = frame.dst.get();
    if (S_ISDIR(st.st_mode)) {
      if (walked_into_again(folder_id(st))) {
        return fail(
            invalid_input(fmt::format("Cannot copy {} into itself", display_name(src_path))));
      }
      if (::mkdirat(dfd, item->d_name, (st.st_mode & 07777) | S_IRWXU) != 0) {
        return fail(last_error());
      }
      Fd child_dst(::openat(dfd, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child_dst.valid()) return fail(last_error());
      int child = ::openat(sfd, item->d_name,
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
      if (child < 0) return fail(last_error());
      struct stat opened {};
      // Swapped since it was looked at: the check above must hold for the folder walked.
      if (::fstat(child, &opened) != 0 || folder_id(opened) != folder_id(st)) {
        ::close(child);
        return fail(os_error(EAGAIN));
      }
      DIR* d = ::fdopendir(child);
      if (d == nullptr) {
        FsError e = last_error();
        ::close(child);
        return fail(e);
      }
      stack.push_back({d, std::move(child_dst), std::move(shown), folder_id(st)});
    } else if (S_ISREG(st.st_mode)) {
      if (auto r = copy_file_at(sfd, item->d_name, dfd, item->d_name, link, false, shown); !r) {
        return fail(r.error());
      }
    } else {
      return fail(not_copyable(shown));
    }
  }
  return {};
}

FsResult<void> fsync_folder(const path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(last_error());
  ::fsync(fd.get());
  return {};
}

// Renames without ever replacing; file systems without RENAME_NOREPLACE get a check first.
int rename_no_replace(const path& from, const path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (exists_no_follow(to)) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

void set_fault_hook(FaultHook hook) {
  std::lock_guard lock(hook_mutex);
  fault_hook = std::move(hook);
}

std::string random_letters(std::size_t letters) {
  std::string out(letters, 'a');
  std::vector<unsigned char> bytes(letters);
  std::size_t got = 0;
  while (got < letters) {
    ssize_t n = ::getrandom(bytes.data() + got, letters - got, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;  // the exclusive create still refuses a name that is taken
    }
    got += static_cast<std::size_t>(n);
  }
  // 26 * 9 = 234: bytes from 234 up would favour some letters, so they are folded back.
  for (std::size_t i = 0; i < letters; ++i) {
    out[i] = static_cast<char>('a' + (bytes[i] % 234) % 26);
  }
  return out;
}

namespace {

// The kind an entry whose record does not say for sure (a link, or an unknown type) is listed
// with, looked at through any link as `examine_details` does.
EntryKind looked_kind(int dir_fd, const char* name) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, 0) != 0) return EntryKind::Symlink;
  return S_ISDIR(st.st_mode) ? EntryKind::Dir : EntryKind::File;
}

// The entries of `dir` in the listing's order, or in `sort_entries` order when `sorted`. A large
// folder read sorted is also offered to `early` (when given) before its entries are examined,
// when the folder's records give their order.
FsResult<std::vector<DirEntry>> read_entries(const path& dir, bool sorted,
                                             const EarlyEntries* early) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    FsError e = last_error();
    ::close(fd);
    return std::unexpected(e);
  }
  // Each entry costs a system call of a few microseconds, and its path most of one more. The
  // names are handed out in batches as they are read: in a large folder up to three more threads
  // make the batches' entries and examine them while the reading goes on, so that only putting
  // the entries in order is left when the names are all read.
  struct Batch {
    std::vector<std::string> names;
    std::vector<std::uint8_t> folders;  // as the folder's own record says, before any look
    std::vector<DirEntry> entries;      // each name's path, display name and hidden flag
    std::vector<Details> details;
    std::vector<char> examined;
    bool making = false;  // under `mutex`: a thread has taken the making of `entries`
    bool made = false;    // under `mutex`
  };
  constexpr std::size_t kBatch = 2048;
  constexpr std::size_t kHelpers = 3;
  const int fd_of_dir = ::dirfd(d);
  std::deque<Batch> batches;  // never moves a batch already handed out
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable made;
  std::size_t next = 0;
  bool all_read = false;
  // Makes the batch's entries unless another thread has taken them.
  auto make_batch = [&](Batch& batch) {
    {
      std::lock_guard lock(mutex);
      if (std::exchange(batch.making, true)) return;
    }
    batch.entries.resize(batch.names.size());
    for (std::size_t i = 0; i < batch.names.size(); ++i) {
      const std::string& name = batch.names[i];
      DirEntry& entry = batch.entries[i];
      entry.path = dir / name;
      entry.name = velpra::text::is_valid_utf8(name) ? name : velpra::text::to_valid_utf8(name);
      entry.hidden = entry.name.starts_with('.');
    }
    {
      std::lock_guard lock(mutex);
      batch.made = true;
    }
    made.notify_all();
  };
  // Every batch's entries, made here when no other thread has taken them.
  auto make_all = [&] {
    for (Batch& batch : batches) make_batch(batch);
    std::unique_lock lock(mutex);
    made.wait(lock, [&] { return std::ranges::all_of(batches, &Batch::made); });
  };
  auto examine_batch = [&](Batch& batch) {
    make_batch(batch);
    batch.details.resize(batch.names.size());
    batch.examined.assign(batch.names.size(), 0);
    for (std::size_t i = 0; i < batch.names.size(); ++i) {
      if (auto details = examine_details(fd_of_dir, batch.names[i].c_str())) {
        batch.details[i] = *details;
        batch.examined[i] = 1;
      }
    }
  };
  // Examining entries while the folder is read slows the reading down (the system looks them
  // up in the same folder), and while its order is made it takes the processors that work needs:
  // a folder whose order is offered early is examined once that order is offered. Meanwhile its
  // entries are made.
  const bool offering = sorted && early != nullptr && *early;
  bool may_examine = !offering;  // under `mutex`
  std::size_t next_made = 0;
  auto work = [&] {
    while (true) {
      Batch* batch = nullptr;
      bool examine = true;
      {
        std::unique_lock lock(mutex);
        const auto examinable = [&] { return may_examine && next < batches.size(); };
        const auto makeable = [&] { return offering && next_made < batches.size(); };
        ready.wait(lock, [&] {
          return examinable() || makeable() || (all_read && may_examine);
        });
        if (examinable()) {
          batch = &batches[next++];
        } else if (makeable()) {
          batch = &batches[next_made++];
          examine = false;
        } else {
          return;
        }
      }
      if (examine) {
        examine_batch(*batch);
      } else {
        make_batch(*batch);
      }
    }
  };
  std::vector<std::jthread> helpers;
  auto hand_out = [&](std::vector<std::string> names, std::vector<std::uint8_t> folders,
                      bool last) {
    {
      std::lock_guard lock(mutex);
      if (!names.empty()) {
        Batch& batch = batches.emplace_back();
        batch.names = std::move(names);
        batch.folders = std::move(folders);
      }
      all_read = last;
    }
    if (last) {
      ready.notify_all();
    } else {
      ready.notify_one();
      // A second full batch means a large folder: helpers join in.
      if (batches.size() == 2 && helpers.empty()) {
        for (std::size_t h = 0; h < kHelpers; ++h) helpers.emplace_back(work);
      }
    }
  };
  std::vector<std::string> names;
  std::vector<std::uint8_t> folders;
  names.reserve(kBatch);
  folders.reserve(kBatch);
  // Records that do not say for sure whether they are folders: links, and unknown types.
  std::vector<std::uint32_t> unsure;
  std::uint32_t read_count = 0;
  while (dirent* item = ::readdir(d)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) unsure.push_back(read_count);
    ++read_count;
    names.emplace_back(name);
    folders.push_back(item->d_type == DT_DIR ? 1 : 0);
    if (names.size() == kBatch) {
      hand_out(std::move(names), std::move(folders), false);
      names = {};
      folders = {};
      names.reserve(kBatch);
      folders.reserve(kBatch);
    }
  }
  hand_out(std::move(names), std::move(folders), true);
  const std::size_t n = read_count;
  const auto name_at = [&](std::uint32_t at) -> const std::string& {
    return batches[at / kBatch].names[at % kBatch];
  };
  // Every name's display text: the name itself unless it is not valid UTF-8.
  std::vector<std::string_view> shown;
  std::deque<std::string> mended;
  shown.reserve(n);
  for (const Batch& batch : batches) {
    for (const std::string& name : batch.names) {
      if (velpra::text::is_valid_utf8(name)) {
        shown.emplace_back(name);
      } else {
        shown.emplace_back(mended.emplace_back(velpra::text::to_valid_utf8(name)));
      }
    }
  }
  // While a large folder's entries are still being examined, its names are put in order by the
  // kinds the folder's records give, a few unsure ones looked at first. Only a record that
  // misleads (too many unsure to look at, or a kind changed meanwhile) can make the order wrong,
  // and then the examined entries are sorted again.
  std::optional<std::vector<std::uint32_t>> order;
  std::shared_ptr<const std::vector<DirEntry>> offered;
  if (sorted && !helpers.empty()) {
    constexpr std::size_t kMostLooked = 256;
    std::vector<std::pair<std::uint32_t, EntryKind>> looked;
    if (unsure.size() <= kMostLooked) {
      for (const std::uint32_t at : unsure) {
        const EntryKind kind = looked_kind(fd_of_dir, name_at(at).c_str());
        batches[at / kBatch].folders[at % kBatch] = kind == EntryKind::Dir ? 1 : 0;
        looked.emplace_back(at, kind);
      }
    }
    std::vector<std::uint8_t> kinds;
    kinds.reserve(n);
    for (const Batch& batch : batches) {
      kinds.insert(kinds.end(), batch.folders.begin(), batch.folders.end());
    }
    order = natural_order(shown, kinds);
    if (early != nullptr && *early && looked.size() == unsure.size()) {
      make_all();
      std::vector<DirEntry> listed(n);
      run_in_parts(n, part_count(n, 16384, 4), [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
          const std::uint32_t at = (*order)[k];
          DirEntry& entry = listed[k];
          entry = std::move(batches[at / kBatch].entries[at % kBatch]);
          entry.kind = kinds[at] != 0 ? EntryKind::Dir : EntryKind::File;
          entry.detailed = false;
        }
      });
      if (!looked.empty()) {
        std::vector<std::uint32_t> place(n);
        for (std::size_t k = 0; k < n; ++k) place[(*order)[k]] = static_cast<std::uint32_t>(k);
        for (const auto& [at, kind] : looked) listed[place[at]].kind = kind;
      }
      offered = std::make_shared<const std::vector<DirEntry>>(std::move(listed));
      (*early)(offered);
    }
  }
  {
    std::lock_guard lock(mutex);
    may_examine = true;
  }
  ready.notify_all();
  work();
  for (auto& helper : helpers) helper.join();
  ::closedir(d);

  const auto examined_at = [&](std::size_t at) {
    return batches[at / kBatch].examined[at % kBatch] != 0;
  };
  const bool kinds_held =
      order && std::ranges::all_of(batches, [](const Batch& batch) {
        for (std::size_t i = 0; i < batch.details.size(); ++i) {
          if (batch.examined[i] != 0 &&
              (batch.details[i].kind == EntryKind::Dir) != (batch.folders[i] != 0)) {
            return false;
          }
        }
        return true;
      });
  // The entry at `k` of the order (or of the listing) is its record `at`'s, or a copy of the
  // offered one that took it.
  const auto make_entry = [&](std::size_t k, std::size_t at, DirEntry& entry) {
    Batch& batch = batches[at / kBatch];
    if (offered) {
      entry = (*offered)[k];
    } else {
      entry = std::move(batch.entries[at % kBatch]);
    }
    set_details(entry, batch.details[at % kBatch]);
  };
  const auto record_of = [&](std::size_t k) -> std::size_t { return order ? (*order)[k] : k; };
  std::vector<DirEntry> entries(n);
  // Made by a few threads: in order, each reads a record from anywhere in the listing.
  run_in_parts(n, part_count(n, 16384, 4), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const std::size_t at = record_of(k);
      if (examined_at(at)) make_entry(k, at, entries[k]);
    }
  });
  // An entry that could not be examined is left out.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!examined_at(record_of(k))) continue;
    if (kept != k) entries[kept] = std::move(entries[k]);
    ++kept;
  }
  entries.resize(kept);
  if (sorted && !kinds_held) sort_entries(entries);
  return entries;
}

}  // namespace

FsResult<std::vector<DirEntry>> read_dir(const path& dir) {
  return read_entries(dir, false, nullptr);
}

FsResult<std::vector<DirEntry>> read_dir_sorted(const path& dir, const EarlyEntries& early) {
  return read_entries(dir, true, &early);
}

FsResult<DirEntry> metadata(const path& p) {
  auto entry = examine(AT_FDCWD, p.c_str(), p, entry_name_of(p));
  if (!entry) return std::unexpected(last_error());
  return std::move(*entry);
}

FsResult<std::string> read_limited(const path& p, std::uint64_t max_bytes) {
  // Non-blocking open: a FIFO must never hold a thread.
  Fd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(p));
  std::string out;
  if (st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(max_bytes, static_cast<std::uint64_t>(st.st_size))));
  }
  char buffer[1 << 16];
  while (out.size() < max_bytes) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, max_bytes - out.size()));
    ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

// Replaces the file at `p` (the file a link there names) with one that `fill` writes: a fresh,
// unpredictable name is created exclusively in the same folder, filled, flushed, given the old
// file's mode and renamed over the target, so the target is the old file or the whole new one.
// A link planted in the folder is never written through, and two writes never share a file.
FsResult<void> replace_through_temp(const path& p,
                                    const std::function<FsResult<void>(int fd)>& fill) {
  path target = p;
  if (char* real = ::realpath(p.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat st {};
  bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return std::unexpected(other_error("is a folder"));
  auto parent = parent_folder(target);
  if (!parent) return std::unexpected(does_not_exist(target));
  std::string base = file_name_bytes(target);
  Fd fd;
  path temp;
  for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    temp = *parent / fmt::format(".{}.{}.tmp", base, random_letters(8));
    fd = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid() && errno != EEXIST) return std::unexpected(last_error());
  }
  if (!fd.valid()) return std::unexpected(os_error(EEXIST));
  auto result = [&]() -> FsResult<void> {
    if (auto r = fill(fd.get()); !r) return r;
    if (int e = fault_at("write", temp); e != 0) return std::unexpected(os_error(e));
    if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
    if (existed && ::fchmod(fd.get(), st.st_mode & 07777) != 0) {
      return std::unexpected(last_error());
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) return std::unexpected(last_error());
    return {};
  }();
  fd.reset();
  if (!result) {
    ::unlink(temp.c_str());
    return result;
  }
  static_cast<void>(fsync_folder(*parent));
  return {};
}

}  // namespace

FsResult<void> write(const path& p, const std::string& bytes) {
  return replace_through_temp(
      p, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

FsResult<bool> copy_over(const path& source, const path& destination) {
  Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return std::unexpected(last_error());
  struct stat from {};
  if (::fstat(in.get(), &from) != 0) return std::unexpected(last_error());
  if (!S_ISREG(from.st_mode)) return std::unexpected(not_regular(source));
  struct stat to {};
  if (::stat(destination.c_str(), &to) == 0 && to.st_dev == from.st_dev &&
      to.st_ino == from.st_ino)
    return false;
  auto copied = replace_through_temp(destination, [&](int fd) { return copy_bytes(in.get(), fd); });
  if (!copied) return std::unexpected(copied.error());
  return true;
}

FsResult<void> create_file(const path& p) {
  Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::unexpected(last_error());
  return {};
}

FsResult<void> create_dir(const path& p) {
  if (::mkdir(p.c_str(), 0777) != 0) return std::unexpected(last_error());
  return {};
}

FsResult<void> copy(const path& from, const path& to) {
  if (exists_no_follow(to)) return std::unexpected(already_exists(to));
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return std::unexpected(last_error());
  auto parent = parent_folder(to);
  if (!parent) return std::unexpected(does_not_exist(to));
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return std::unexpected(not_copyable(from));
  if (S_ISDIR(st.st_mode)) {
    // A copy placed inside its own source would be walked into while it grows.
    auto real_from = local_fs::canonical(from);
    auto real_parent = local_fs::canonical(*parent);
    if (real_from && real_parent && is_within(*real_parent, *real_from)) {
      return std::unexpected(
          invalid_input(fmt::format("Cannot copy {} into itself", display_name(from))));
    }
  }
  // Build the copy under a hidden staging name and give it its name only when it is whole.
  path staging;
  Fd parent_fd(::open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.valid()) return std::unexpected(last_error());
  FsResult<void> made = std::unexpected(os_error(EEXIST));
  bool created = false;
  for (int attempt = 0; attempt < 100 && !created; ++attempt) {
    staging = *parent / (".velpra-copy-" + random_letters(10));
    if (S_ISDIR(st.st_mode)) {
      if (::mkdir(staging.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return std::unexpected(last_error());
      }
      created = true;
      int src = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (src < 0) {
        made = std::unexpected(last_error());
        break;
      }
      int dst = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dst < 0) {
        made = std::unexpected(last_error());
        ::close(src);
        break;
      }
      made = copy_folder(src, dst, from);
      if (made && ::chmod(staging.c_str(), st.st_mode & 07777) != 0) {
        made = std::unexpected(last_error());
      }
    } else {
      std::string name = file_name_bytes(staging);
      made =
          copy_file_at(AT_FDCWD, from.c_str(), parent_fd.get(), name.c_str(), true, true, from);
      if (!made && made.error().kind == FsErrorKind::Os && made.error().os_code == EEXIST) continue;
      created = made.has_value() || exists_no_follow(staging);
      break;
    }
  }
  // A folder's copy is flushed with one sync of its file system before it takes its name: a sync
  // per file would cost a disk round trip for each of thousands of small files. A single file
  // flushed itself, which spares waiting for what others left unwritten on that disk.
  if (made && S_ISDIR(st.st_mode) && ::syncfs(parent_fd.get()) != 0) {
    made = std::unexpected(last_error());
  }
  if (made && rename_no_replace(staging, to) != 0) {
    made = std::unexpected(errno == EEXIST ? already_exists(to) : last_error());
  }
  if (!made) {
    if (created) static_cast<void>(remove_tree(staging));
    return made;
  }
  static_cast<void>(fsync_folder(*parent));
  return {};
}

FsResult<void> rename(const path& from, const path& to) {
  struct stat to_st {};
  if (::lstat(to.c_str(), &to_st) == 0) {
    struct stat from_st {};
    const bool same_inode = ::lstat(from.c_str(), &from_st) == 0 &&
                            from_st.st_dev == to_st.st_dev && from_st.st_ino == to_st.st_ino;
    // An entry renamed to its own name is left as it is.
    if (same_inode && same_path(from, to)) return {};
    // Only one entry under two spellings of its name (a case-insensitive mount) may be renamed
    // onto itself. Two hard links of one file are two entries: the system's rename would leave
    // both and report success.
    const auto from_parent = parent_folder(from);
    const auto to_parent = parent_folder(to);
    const bool respelt =
        same_inode && from_parent && to_parent && same_path(*from_parent, *to_parent) &&
        velpra::text::lowercase(velpra::text::to_valid_utf8(file_name_bytes(from))) ==
            velpra::text::lowercase(velpra::text::to_valid_utf8(file_name_bytes(to)));
    if (!respelt) return std::unexpected(already_exists(to));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    return {};
  }
  if (rename_no_replace(from, to) == 0) return {};
  if (errno == EEXIST) return std::unexpected(already_exists(to));
  return std::unexpected(last_error());
}

FsResult<void> remove_permanently(const path& p) {
  return remove_tree(entry_path(p));
}

FsResult<path> canonical(const path& p) {
  char* real = ::realpath(p.c_str(), nullptr);
  if (real == nullptr) return std::unexpected(last_error());
  path out(real);
  std::free(real);
  return out;
}

}  // namespace vorl::components::local_fs
