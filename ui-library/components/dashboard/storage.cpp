/*
 * Keeps panel and sidebar sizes by key, either in a JSON file or in memory, and hands out the
 * app's shared storage. Each `get` and `set` first takes the storage's borrow flag, then works on
 * a map; the file storage fills that map through `cache` on first use and writes it out after a
 * change. The text functions at the end do the conversion for both loading and saving. A storage
 * has to be installed before the first call to `default_dashboard_storage`, which otherwise puts a
 * memory storage in its place.
 */
#include "ui-library/components/dashboard/storage.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

#include "base/json/codec.h"
#include "base/text/utf8.h"
#include "framework/diag/panic.h"
#include "framework/log/log.h"
#include "ui-library/use/storage.h"

namespace {
constexpr velpra::json::Field kDashboardStoredSizeFields[] = {
    velpra::json::field<&vorl::components::DashboardStoredSize::size, velpra::json::FixedFloat>(
        "size"),
    velpra::json::field<&vorl::components::DashboardStoredSize::collapsed>("collapsed"),
};
constexpr velpra::json::Record<vorl::components::DashboardStoredSize> kDashboardStoredSize{
    .name = "DashboardStoredSize", .fields = kDashboardStoredSizeFields};
}  // namespace
VELPRA_JSON_DEFINE_CODEC(vorl::components::DashboardStoredSize, kDashboardStoredSize)

namespace vorl::components {
namespace {

constexpr std::string_view kDashboardStorageLog = "vorl::dashboard::storage";

// Holds a storage's borrow flag for one operation; a nested use is a program fault.
class DashboardStorageBorrow {
 public:
  // The check comes before the flag is raised. The destructor lowers it again on each way out, so
  // the early returns in `get` and `set` do not leave the storage locked.
  DashboardStorageBorrow(bool& busy, std::string_view what) : busy_(busy) {
    if (busy_) fw::diag::panic(fmt::format("{} used again from inside its own get or set", what));
    busy_ = true;
  }
  ~DashboardStorageBorrow() { busy_ = false; }
  DashboardStorageBorrow(const DashboardStorageBorrow&) = delete;
  DashboardStorageBorrow& operator=(const DashboardStorageBorrow&) = delete;

 private:
  // Refers to the storage's own flag, so the storage must outlive the guard.
  bool& busy_;
};

// The stored records, or an empty map: a missing or unreadable file silently, a malformed one
// with a warning and its copy kept as ".bak" before the next rewrite replaces it.
DashboardLayout load_dashboard_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {};
  // Checked ahead of parsing, so that bytes that are not text are reported as such and not as a
  // JSON error.
  if (!velpra::text::is_valid_utf8(text)) {
    vorl::use::detail::keep_unparsable_settings_file(path, "not UTF-8");
    return {};
  }
  auto layout = read_dashboard_layout(text);
  if (!layout) {
    vorl::use::detail::keep_unparsable_settings_file(path, layout.error());
    return {};
  }
  return std::move(*layout);
}

}  // namespace

FileDashboardStorage::FileDashboardStorage(std::optional<std::filesystem::path> path)
    : path_(std::move(path)) {}

DashboardLayout& FileDashboardStorage::cache() {
  // A failed load also fills the cache, with an empty map, so the file is not read again during
  // the run.
  if (!cache_) cache_ = path_ ? load_dashboard_file(*path_) : DashboardLayout{};
  return *cache_;
}

std::optional<DashboardStoredSize> FileDashboardStorage::get(std::string_view key) {
  DashboardStorageBorrow borrow(busy_, "the dashboard file storage");
  auto& records = cache();
  // The map compares `std::string` keys and has no lookup by view, hence the temporary string.
  auto found = records.find(std::string(key));
  if (found == records.end()) return std::nullopt;
  return found->second;
}

void FileDashboardStorage::set(std::string_view key, float size, bool collapsed) {
  DashboardStorageBorrow borrow(busy_, "the dashboard file storage");
  auto& records = cache();
  // Tested before the insertion below, so that a refused size does not leave a new zero record
  // under the key.
  if (!std::isfinite(size)) {
    // JSON has no such number; writing one would make the whole file unreadable.
    fw::log::warn(kDashboardStorageLog, "the size {} of \"{}\" was not stored", size, key);
    return;
  }
  auto [found, inserted] = records.try_emplace(std::string(key));
  // A new key starts as {0, false}. Without the `inserted` test, a first `set` of size 0, not
  // collapsed, would look unchanged and never reach the file.
  if (!inserted && found->second.collapsed == collapsed && found->second.size == size) return;
  found->second = {size, collapsed};
  if (!path_) return;
  // Creates the folder, writes "dashboard.json.tmp" and renames it over the file, so a crash never
  // truncates it; a failure is logged and the next changing set writes the whole map again.
  vorl::use::write_settings_file(*path_, write_dashboard_layout(records));
}

std::optional<DashboardStoredSize> MemoryDashboardStorage::get(std::string_view key) {
  DashboardStorageBorrow borrow(busy_, "the dashboard memory storage");
  auto found = entries_.find(std::string(key));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void MemoryDashboardStorage::set(std::string_view key, float size, bool collapsed) {
  DashboardStorageBorrow borrow(busy_, "the dashboard memory storage");
  // Nothing is turned into JSON or written to disk here, so the record is replaced without the
  // finite and unchanged checks of the file storage.
  entries_.insert_or_assign(std::string(key), DashboardStoredSize{size, collapsed});
}

std::shared_ptr<FileDashboardStorage> dashboard_storage_path(fw::App& app) {
  auto folder = vorl::use::settings_folder(app);
  if (!folder) return std::make_shared<FileDashboardStorage>(std::nullopt);
  return std::make_shared<FileDashboardStorage>(*folder / "dashboard.json");
}

void install_dashboard_storage(fw::App& app, std::shared_ptr<DashboardStorage> storage) {
  auto& slot = app.global_or_default<DashboardStorageGlobal>();
  // The first storage wins; a later one is dropped, so groups already using the installed one keep
  // sharing its records.
  if (!slot.storage) slot.storage = std::move(storage);
}

std::shared_ptr<DashboardStorage> default_dashboard_storage(fw::App& app) {
  auto& slot = app.global_or_default<DashboardStorageGlobal>();
  if (!slot.storage) slot.storage = std::make_shared<MemoryDashboardStorage>();
  return slot.storage;
}

std::string write_dashboard_layout(const DashboardLayout& layout) {
  return velpra::json::write_indented(layout);
}

std::expected<DashboardLayout, std::string> read_dashboard_layout(std::string_view text) {
  auto layout = velpra::json::read<DashboardLayout>(text);
  // Flattens the parser's error to text, which `load_dashboard_file` passes on as the reason for
  // setting the file aside.
  if (!layout) return std::unexpected(layout.error().display());
  return std::move(*layout);
}

}  // namespace vorl::components
