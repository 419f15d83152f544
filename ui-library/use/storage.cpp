/*
 * Saves changed settings to one ".json" file per key, after a short delay and in the background,
 * and once more when the app quits. A change marks the setting's entry and starts a delayed task,
 * which serialises the value with the app at hand, writes it in a background job and reports the
 * result to the entry. The entry keeps the taken bytes until that report, so the quit flush can
 * write them itself. An order number on each value and a gate per file decide which write wins. A
 * setting has to be registered before a change to it can be saved.
 */
#include "ui-library/use/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "framework/diag/panic.h"
#include "framework/log/log.h"
#include "base/text/utf8.h"

namespace vorl::use {
namespace {

constexpr std::string_view kTarget = "vorl_use::storage";
// Starts anew with each change, since schedule_setting_save replaces the waiting task: changes at
// 0, 100 and 200 ms lead to one write at about 450 ms.
constexpr auto kSaveDelay = std::chrono::milliseconds(250);

// Starts at 1 because a gate's `written` of 0 means no write yet, and an order not above `written`
// is skipped. All files draw from it, so the orders of one file rise but may have gaps.
std::atomic<std::uint64_t> next_order{1};

// Writes of one file are serialised, and an older value never replaces a newer one: the quit
// flush on the UI thread may meet a background write of the same key still under way.
struct WriteGate {
  std::mutex mutex;
  std::uint64_t written = 0;  // the order of the newest value on disk
};

// The map's lock covers only the lookup. The gate may be used after it is released because gates
// are never erased and each sits in its own allocation, which a rehash of the map does not move.
WriteGate& gate_for(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::unique_ptr<WriteGate>> gates;
  std::lock_guard lock(mutex);
  auto& gate = gates[path.string()];
  if (!gate) gate = std::make_unique<WriteGate>();
  return *gate;
}

enum class WriteStep { Temporary, Replace };

// A full or read-only disk would otherwise lose every later change without a sign; one warning
// per file and step keeps the log readable.
void warn_once(const std::filesystem::path& path, WriteStep step, int error) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, WriteStep>> warned;
  {
    std::lock_guard lock(mutex);
    // The lock ends with this block, so threads don't wait for each other's logging.
    if (!warned.emplace(path.string(), step).second) return;
  }
  const auto reason = std::error_code(error, std::generic_category()).message();
  if (step == WriteStep::Temporary) {
    fw::log::warn(kTarget, "{} was not saved: writing its temporary file failed ({})",
                  path.string(), reason);
  } else {
    fw::log::warn(kTarget, "{} was not saved: replacing it failed ({})", path.string(), reason);
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes: if 4 of 10 go out, the next round offers the other
    // 6. An interrupted call wrote nothing and is repeated with the same bytes.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates or truncates `tmp`, writes the bytes and syncs them to the disk, so that a rename after
// a power loss never leaves an empty file. 0 or the errno of the failure.
int write_synced(const std::filesystem::path& tmp, std::string_view bytes) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) error = errno;
  // The descriptor is closed on failure too, and an earlier error is kept because it names the
  // first cause.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// A rename changes the folder, so the folder needs its own sync for the new name to survive a
// power loss. Failures are ignored, as the file has already been replaced by then. An empty path,
// from a bare file name, means the current folder.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// True when the file holds this value or a later one.
bool write_under_gate(const std::filesystem::path& path, std::string_view bytes,
                      std::uint64_t order) {
  auto& gate = gate_for(path);
  std::lock_guard lock(gate.mutex);
  // If the quit flush has written order 6 while a job with order 5 was waiting, the job stops here
  // and reports success. The same check ends the second of two writes of one order.
  if (order <= gate.written) return true;
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  auto tmp = path;
  // "theme.json" gives "theme.json.tmp" in the same folder, which keeps the rename within one file
  // system. The name is fixed per file, so only the gate keeps two writers from sharing it.
  tmp.replace_extension("json.tmp");
  if (const int error = write_synced(tmp, bytes); error != 0) {
    warn_once(path, WriteStep::Temporary, error);
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    warn_once(path, WriteStep::Replace, errno);
    return false;
  }
  // Set only after the rename, so a failed write leaves the order free for another try.
  gate.written = order;
  sync_folder(path.parent_path());
  return true;
}

std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // A relative path counts as unset, so app_data_folder moves on from XDG_DATA_HOME to HOME.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The key is taken by value because the coroutine outlives the call that started it.
fw::Task<void> save_setting_task(std::string key, fw::AsyncApp cx) {
  co_await cx.background().timer(kSaveDelay);
  auto taken = cx.update([&](fw::App& app) { return take_pending_setting(app, key); });
  if (!taken || !*taken) co_return;
  // Read before the setting moves into the job; settle_setting_write needs it to tell this write
  // from a later one.
  const auto order = (*taken)->order;
  auto job = [pending = std::move(**taken)] { return write_settings_file(pending); };
  auto write = cx.background().spawn(std::move(job));
  const bool written = co_await write;
  cx.update([&](fw::App& app) { settle_setting_write(app, key, order, written); });
}

// Null when there is no storage, no such key, or a setting kept in memory only. The pointer leads
// into the entry, so look it up again after anything that may replace the entry.
StoragePersist* persist_of(fw::App& app, std::string_view key) {
  auto* storage = app.try_global<Storage>();
  if (storage == nullptr) return nullptr;
  auto found = storage->entries.find(std::string(key));
  if (found == storage->entries.end() || !found->second.persist) return nullptr;
  return &*found->second.persist;
}

}  // namespace

std::optional<std::filesystem::path> app_data_folder() {
  if (auto data = absolute_env_path("XDG_DATA_HOME")) return data;
  if (auto home = absolute_env_path("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

// With HOME at /home/u and XDG_DATA_HOME unset, /opt/notes.bin gives /home/u/.local/share/notes.
// Nothing is created here; write_under_gate makes the folders when it first writes.
std::optional<std::filesystem::path> storage_folder_for(const std::filesystem::path& executable) {
  if (!executable.has_filename()) return std::nullopt;
  const auto stem = executable.stem();
  if (stem.empty() || !velpra::text::is_valid_utf8(stem.native())) return std::nullopt;
  auto data = app_data_folder();
  if (!data) return std::nullopt;
  return *data / stem;
}

std::optional<std::filesystem::path> storage_folder() {
  std::error_code error;
  // On Linux this link names the running executable, whatever the working directory or the first
  // argument.
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return storage_folder_for(executable);
}

// Affects paths built from now on; a setting already registered keeps the path stored in its
// entry.
void set_storage_folder(fw::App& app, std::filesystem::path folder) {
  app.global_or_default<Storage>().folder = std::move(folder);
}

std::optional<std::filesystem::path> settings_folder(fw::App& app) {
  if (const auto* storage = app.try_global<Storage>(); storage && storage->folder) {
    return storage->folder;
  }
  return storage_folder();
}

// With neither dots nor slashes, a key plus ".json" is always a single file name: "recent-files"
// passes, "Theme" and "../x" do not.
bool is_settings_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::optional<PendingSetting> take_pending_setting(fw::App& app, std::string_view key) {
  auto* persist = persist_of(app, key);
  // Reading and clearing the mark in one step means a change is taken once; a second caller gets
  // nothing until the setting changes again.
  if (persist == nullptr || !std::exchange(persist->changed, false)) return std::nullopt;
  auto path = persist->path;
  auto bytes = persist->save(app);
  if (!bytes) return std::nullopt;
  PendingSetting pending{std::move(path), std::move(*bytes), next_order.fetch_add(1)};
  // A full copy stays in the entry until settle_setting_write clears it, so the flush can still
  // write a value whose job has not run.
  persist->unwritten = pending;
  return pending;
}

void write_settings_file(const std::filesystem::path& path, std::string_view bytes) {
  // Draws a fresh order, so values taken earlier for this path can't overwrite these bytes. A
  // failure shows only in the log.
  write_under_gate(path, bytes, next_order.fetch_add(1));
}

bool write_settings_file(const PendingSetting& pending) {
  return write_under_gate(pending.path, pending.bytes, pending.order);
}

void settle_setting_write(fw::App& app, std::string_view key, std::uint64_t order, bool written) {
  auto* persist = persist_of(app, key);
  // If order 8 was taken while 7 was being written, the report for 7 must not clear the copy of 8.
  if (persist == nullptr || !persist->unwritten || persist->unwritten->order != order) return;
  persist->unwritten.reset();
  // Marks the value as unsaved again, so the next save or the quit flush takes it afresh. No new
  // task is started here.
  if (!written) persist->changed = true;
}

void flush_pending_settings(fw::App& app) {
  // The keys are copied first because taking a setting calls its serialiser with the app, and the
  // loop should not hold an iterator into the entries meanwhile.
  std::vector<std::string> keys;
  if (auto* storage = app.try_global<Storage>()) {
    keys.reserve(storage->entries.size());
    for (const auto& [key, entry] : storage->entries) keys.push_back(key);
  }
  for (const auto& key : keys) {
    auto pending = take_pending_setting(app, key);
    if (!pending) {
      // Taken by its save task but not yet known to be written: the background write may not
      // have started, and the app may end before it does.
      auto* persist = persist_of(app, key);
      if (persist == nullptr || !persist->unwritten) continue;
      pending = persist->unwritten;
    }
    // Writes on the calling thread. If the background job holds the gate with the same order, this
    // waits for it and then finds the value already written.
    settle_setting_write(app, key, pending->order, write_settings_file(*pending));
  }
}

namespace detail {

// A file that can't be opened and one that is not valid UTF-8 give the same empty result.
std::optional<std::string> read_settings_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !velpra::text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Copies rather than moves, so the unreadable file stays in place until a later save replaces it.
// "theme.json" goes to "theme.json.bak", over any earlier backup.
void keep_unparsable_settings_file(const std::filesystem::path& path, std::string_view error) {
  auto backup = path;
  backup.replace_extension("json.bak");
  fw::log::warn(kTarget, "{} does not parse ({}); kept as {} and starting from the default",
                path.string(), error, backup.string());
  std::error_code ignored;
  std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing,
                             ignored);
}

const std::any* bound_setting(fw::App& app, std::string_view key, std::type_index type) {
  // Keys name files; one from elsewhere (a backup) must never reach outside the folder.
  if (!is_settings_key(key)) {
    fw::diag::panic(fmt::format("storage key \"{}\" is not a settings key", key));
  }
  auto& storage = app.global_or_default<Storage>();
  auto found = storage.entries.find(std::string(key));
  // Null tells the caller that the key is not registered yet.
  if (found == storage.entries.end()) return nullptr;
  if (found->second.value_type != type) {
    fw::diag::panic(fmt::format("storage key \"{}\" is already used with another type", key));
  }
  return &found->second.signal;
}

std::optional<std::filesystem::path> setting_path(fw::App& app, std::string_view key) {
  auto folder = settings_folder(app);
  if (!folder) return std::nullopt;
  return *folder / (std::string(key) + ".json");
}

void register_setting(fw::App& app, std::string_view key, std::optional<std::filesystem::path> path,
                      std::any signal, std::type_index type, SettingSerializer save) {
  auto& storage = app.global_or_default<Storage>();
  // The flag lives in the app's storage, so each app gets one hook however many settings it
  // registers.
  if (!storage.quit_hook_installed) {
    storage.quit_hook_installed = true;
    app.on_app_quit([](fw::App& app) {
         flush_pending_settings(app);
         // The flush has finished by now, so the quit has nothing left to wait for.
         return fw::Task<void>::ready();
       })
        .detach();
  }
  StorageEntry entry{std::nullopt, std::move(signal), type};
  // Without a path the entry holds just the signal, and taking, settling and flushing pass it by.
  if (path) entry.persist = StoragePersist{std::move(*path), {}, std::move(save), false};
  storage.entries.insert_or_assign(std::string(key), std::move(entry));
}

// False means only that the app has no storage. A setting without a file gives true, and the task
// made for it is dropped on return.
bool schedule_setting_save(const std::string& key, fw::App& app) {
  auto* storage = app.try_global<Storage>();
  if (storage == nullptr) return false;
  auto task = app.foreground().spawn(save_setting_task(key, app.to_async()));
  auto found = storage->entries.find(key);
  if (found == storage->entries.end() || !found->second.persist) return true;
  auto& persist = *found->second.persist;
  persist.changed = true;
  // The task it replaces is cancelled once it is out of the entry.
  auto replaced = std::exchange(persist.pending_save, std::move(task));
  return true;
}

void log_skipped_restore(std::string_view error) {
  fw::log::info(kTarget, "a restored setting was skipped error={}", error);
}

}  // namespace detail
}  // namespace vorl::use
