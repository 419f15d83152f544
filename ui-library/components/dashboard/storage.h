#pragma once
// Where resizable panels and sidebars keep their last size and collapsed state between runs.
//
// The shell reaches the records only through `DashboardStorage`. `FileDashboardStorage` keeps
// them in "dashboard.json" in the settings folder: the file is read once, at the first `get` or
// `set`, and rewritten whole, on the calling thread, by every `set` that changes a record. A
// rewrite goes through "dashboard.json.tmp" and a rename (the settings store's writer), so a crash
// never truncates the file; a failed write is logged and the records stay current in memory for
// the run.
// A file that does not parse starts the storage empty and is kept as "dashboard.json.bak". A size
// that is not finite is never stored by the file storage (logged, the old record kept).
// `MemoryDashboardStorage` keeps the records for the run only.
//
// UI thread only. A storage used again from inside its own `get` or `set` stops the program.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "framework/app/app.h"

namespace vorl::components {

struct DashboardStoredSize {
  float size = 0;  // in the group's size unit
  bool collapsed = false;
  friend bool operator==(const DashboardStoredSize&, const DashboardStoredSize&) = default;
};

// Keys in byte order: a prefix comes first, so a group's panel keys precede its sidebar keys.
using DashboardLayout = std::map<std::string, DashboardStoredSize>;

class DashboardStorage {
 public:
  virtual ~DashboardStorage() = default;
  virtual std::optional<DashboardStoredSize> get(std::string_view key) = 0;
  virtual void set(std::string_view key, float size, bool collapsed) = 0;
};

class FileDashboardStorage final : public DashboardStorage {
 public:
  // Without a path the records live in memory only.
  explicit FileDashboardStorage(std::optional<std::filesystem::path> path);

  std::optional<DashboardStoredSize> get(std::string_view key) override;
  void set(std::string_view key, float size, bool collapsed) override;

  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  DashboardLayout& cache();

  std::optional<std::filesystem::path> path_;
  std::optional<DashboardLayout> cache_;
  bool busy_ = false;
};

class MemoryDashboardStorage final : public DashboardStorage {
 public:
  std::optional<DashboardStoredSize> get(std::string_view key) override;
  void set(std::string_view key, float size, bool collapsed) override;

 private:
  DashboardLayout entries_;
  bool busy_ = false;
};

// The application's one storage (an app global). Start-up installs the file storage; a group that
// finds it empty installs a memory storage through `default_dashboard_storage`.
struct DashboardStorageGlobal {
  std::shared_ptr<DashboardStorage> storage;
};

// A new file storage for "dashboard.json" in the settings folder (the launch's, else the default
// one); without a folder it has no path. Reads nothing.
std::shared_ptr<FileDashboardStorage> dashboard_storage_path(fw::App& app);

// Installs the app's storage unless one is installed already.
void install_dashboard_storage(fw::App& app, std::shared_ptr<DashboardStorage> storage);

// The installed storage; when there is none, a new memory storage, installed for later callers.
std::shared_ptr<DashboardStorage> default_dashboard_storage(fw::App& app);

// The file's text: two-space indentation, "size" then "collapsed", no final line break, "{}" when
// empty.
std::string write_dashboard_layout(const DashboardLayout& layout);

// Reads the file's text: records as objects (unknown members skipped) or two-element arrays; a
// key given twice keeps the later record. The error is the display text of the failure.
std::expected<DashboardLayout, std::string> read_dashboard_layout(std::string_view text);

}  // namespace vorl::components

VELPRA_JSON_CODEC(vorl::components::DashboardStoredSize);
