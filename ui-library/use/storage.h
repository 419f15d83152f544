#pragma once
// The settings store: named settings kept as small JSON files, one per key, all in one folder, each
// key tied to one signal of one value type.
//
// `persisted_setting(key, make_default, app)` binds a key: the first binding reads the key's file
// (once per run) and creates the signal; every later binding with the same type returns a handle
// to the same signal. A change of the signal is written to the file 250 ms after the last change of
// a burst, in the background; whatever is still unwritten when the app quits, or when the main
// window closes, is written at once by `flush_pending_settings`. Nothing is written when nothing
// changed, and binding never writes.
//
// Files: "<key>.json" in the settings folder, the value in the indented JSON layout (two spaces,
// ": " after keys, no final line feed). A file is only ever replaced by moving a complete, synced
// "<key>.json.tmp" over it, and writes of one file never overlap: a write waits for one of the same
// file still under way, and an older value never replaces a newer one. A file that does not parse
// is logged as a warning (target "vorl_use::storage"), copied to "<key>.json.bak" (replacing an
// earlier copy) and left in place until the key's next save; the key starts from its default. A
// file that cannot be read, or is not UTF-8, gives the default silently.
//
// Folder: the one the launch sets (`set_storage_folder`), otherwise `storage_folder()`; without
// either, keys live in memory for the run. A failed write keeps the earlier file and is logged
// once per file and kind of failure; the change stays unwritten, and the next save or the quit
// flush tries again.
//
// Keys are kebab-case words (`[a-z0-9-]+`); a key of another shape, or a key bound a second time
// with another value type, is a program fault and stops the program.
//
// UI thread only, except `write_settings_file` and the folder functions, which any thread may call.

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "framework/app/app.h"
#include "base/json/json.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace vorl::use {

// ---- Folders ----

// The per-user data folder: $XDG_DATA_HOME when it is an absolute path, otherwise
// $HOME/.local/share; nothing when neither can be had.
std::optional<std::filesystem::path> app_data_folder();

// The default settings folder: the data folder joined with the running executable's file stem
// (velpra and velpra-beta use different folders). Nothing without an executable path, with a stem
// that is not UTF-8, or without a data folder. Only computed; the first write creates it.
std::optional<std::filesystem::path> storage_folder();

// The same rule for a given executable path.
std::optional<std::filesystem::path> storage_folder_for(const std::filesystem::path& executable);

// Sets the app's settings folder. The launch calls it once, before the first key is bound; keys
// bound earlier keep their paths.
void set_storage_folder(fw::App& app, std::filesystem::path folder);

// The folder set at launch, otherwise `storage_folder()`.
std::optional<std::filesystem::path> settings_folder(fw::App& app);

// ---- The store ----

// Gives the JSON text of a key's current value, or nothing when its signal is gone.
using SettingSerializer = std::move_only_function<std::optional<std::string>(fw::App&)>;

// A key's change taken for writing: the file, the bytes, and the order of the taking (a write of
// an earlier taking never replaces a later one).
struct PendingSetting {
  std::filesystem::path path;
  std::string bytes;
  std::uint64_t order = 0;
};

// The file side of a bound key.
struct StoragePersist {
  std::filesystem::path path;
  fw::Task<void> pending_save;  // the waiting save; replacing it cancels the one before
  SettingSerializer save;
  bool changed = false;  // a change not yet taken for writing
  // The change taken last, until it is known to be on disk: the quit flush writes it when its
  // background write has not, and a failed write gives the change back (`changed` again).
  std::optional<PendingSetting> unwritten;
};

struct StorageEntry {
  std::optional<StoragePersist> persist;  // absent: the key lives in memory only
  std::any signal;                        // the store's own handle, a Signal<T>
  std::type_index value_type = typeid(void);
};

// The app's settings store (a global of the app, made on first use).
struct Storage {
  std::optional<std::filesystem::path> folder;
  std::unordered_map<std::string, StorageEntry> entries;
  bool quit_hook_installed = false;
};

// True for kebab-case keys: one or more of a-z, 0-9 and "-".
bool is_settings_key(std::string_view key);

// Takes the key's unwritten change: clears its flag and serializes the value the signal holds now.
// Nothing for an unknown key, a key without a file, no change, or a signal that is gone.
std::optional<PendingSetting> take_pending_setting(fw::App& app, std::string_view key);

// Writes one settings file atomically (see above). Reports nothing; any thread.
void write_settings_file(const std::filesystem::path& path, std::string_view bytes);
// The same for a taken change: true when the file holds it or a later taking, false when the
// write failed.
bool write_settings_file(const PendingSetting& pending);

// Settles a taken change once its write has ended (UI thread): a failed write marks the key
// changed again, so the next save or the quit flush writes it.
void settle_setting_write(fw::App& app, std::string_view key, std::uint64_t order, bool written);

// Writes every unwritten change now, on the calling (UI) thread, including a taken change whose
// background write has not ended (it waits for one under way).
void flush_pending_settings(fw::App& app);

// Reads a settings file: its value, or nothing (see above for the warning and the copy).
template <class T>
std::optional<T> load_stored_json(const std::filesystem::path& path);

// Binds `key` to a signal of T. `make_default()` gives the value when nothing was loaded, and is
// called only then.
template <class T, class F>
Signal<T> persisted_setting(std::string_view key, F make_default, fw::App& app);

// Sets a bound value from stored JSON text (a backup restore): a text that does not read as T is
// logged at information level as "a restored setting was skipped" with its error, and the signal
// keeps its value. Consumes the handle.
template <class T>
void restore_setting_value(Signal<T> signal, std::string_view text, fw::App& app);

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

// The settings text of a file, or nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_settings_text(const std::filesystem::path& path);

// Logs the warning and keeps the copy of a file that does not parse.
void keep_unparsable_settings_file(const std::filesystem::path& path, std::string_view error);

// The store's handle of `key` when it is bound with `type`; nothing when it is not bound. Stops the
// program when `key` is not a settings key or is bound with another type.
const std::any* bound_setting(fw::App& app, std::string_view key, std::type_index type);

// The file path a new binding of `key` gets, or nothing without a folder.
std::optional<std::filesystem::path> setting_path(fw::App& app, std::string_view key);

// Adds the key's entry and, once per app, the quit handler that writes pending changes.
void register_setting(fw::App& app, std::string_view key, std::optional<std::filesystem::path> path,
                      std::any signal, std::type_index type, SettingSerializer save);

// The watch's body: restarts the key's delayed save. False once the store is gone.
bool schedule_setting_save(const std::string& key, fw::App& app);

void log_skipped_restore(std::string_view error);

template <class T>
std::optional<std::string> serialize_setting(const std::weak_ptr<ReactiveRuntime>& runtime,
                                             NodeRef node, fw::App& app) {
  auto rt = runtime.lock();
  if (!rt || !node_is_live(*rt, node)) return std::nullopt;
  const auto& slot = rt->nodes[node.index];
  if (slot.refcount == 0 || !slot.value) return std::nullopt;
  auto signal = Signal<T>::from_node(rt, node.index);
  return signal.with_untracked(app, [](const T& value) {
    // Room for every value but long lists, long texts and the per-title reader settings.
    auto out = velpra::json::Writer::indented();
    out.reserve(128);
    velpra::json::Codec<T>::write(out, value);
    return out.take();
  });
}

}  // namespace detail

template <class T>
std::optional<T> load_stored_json(const std::filesystem::path& path) {
  auto text = detail::read_settings_text(path);
  if (!text) return std::nullopt;
  auto value = velpra::json::read<T>(*text);
  if (!value) {
    detail::keep_unparsable_settings_file(path, value.error().display());
    return std::nullopt;
  }
  return std::move(*value);
}

template <class T, class F>
Signal<T> persisted_setting(std::string_view key, F make_default, fw::App& app) {
  if (const auto* bound = detail::bound_setting(app, key, typeid(T))) {
    return std::any_cast<const Signal<T>&>(*bound);
  }
  auto path = detail::setting_path(app, key);
  std::optional<T> loaded;
  if (path) loaded = load_stored_json<T>(*path);
  Signal<T> signal(loaded ? std::move(*loaded) : T(make_default()), app);
  SettingSerializer save = [runtime = std::weak_ptr<ReactiveRuntime>(signal.runtime()),
                            node = signal.node()](fw::App& app) {
    return detail::serialize_setting<T>(runtime, node, app);
  };
  detail::register_setting(app, key, std::move(path), std::any(signal), typeid(T), std::move(save));
  watch(
      signal,
      [key = std::string(key)](const T&, fw::App& app) {
        return detail::schedule_setting_save(key, app);
      },
      app)
      .detach();
  return signal;
}

template <class T>
void restore_setting_value(Signal<T> signal, std::string_view text, fw::App& app) {
  auto value = velpra::json::read<T>(text);
  if (!value) {
    detail::log_skipped_restore(value.error().display());
    return;
  }
  if constexpr (std::equality_comparable<T>) {
    signal.set(std::move(*value), app);
  } else {
    signal.set_always(std::move(*value), app);
  }
}

}  // namespace vorl::use
