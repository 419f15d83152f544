#pragma once
// The settings page: one sectioned scroll of its sections (appearance, reader defaults, content,
// privacy, sync, list server, storage, downloads, backup, imports, library folders, about, reader
// keys), the state those sections read (the account forms' inputs, the image cache size, the busy
// flags of backup, restore, clearing and moving, the downloads list, the backups folder's listing,
// the MangaDex import dialog) and the page's actions. Every control reaches the page through a weak handle: an event, step or result
// that arrives after the page closed is dropped, while work already started runs to its end.
// UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/backup/backup_tasks.h"
#include "app/data/queries.h"
#include "app/import/mangadex_import.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"

namespace velpra::ui::pages::settings {

inline constexpr std::string_view kCubariAddressPlaceholder = "you@5apps.com";
inline constexpr std::string_view kListServerPlaceholder = "tamsel.example.com";
inline constexpr std::string_view kTokenPlaceholder = "API token";
inline constexpr std::string_view kDeviceNamePlaceholder = "This device";
inline constexpr std::string_view kRenameFailed = "could not rename the device";
inline constexpr std::string_view kRenameFailedTitle = "Could not rename the device";

using DownloadsResults =
    vorl::query::QueryObserver<data::DownloadsKey, std::vector<records::DownloadRecord>>;

// The image cache's size as the Storage section shows it.
struct ImageCacheSize {
  enum class Kind : std::uint8_t { Measuring, Known, Failed };
  Kind kind = Kind::Measuring;
  std::uint64_t bytes = 0;  // Known
  std::string error;        // Failed
  friend bool operator==(const ImageCacheSize&, const ImageCacheSize&) = default;
};

// The sections in page order; the index is a section's place in the section table.
inline constexpr std::size_t kSectionCount = 13;
namespace section {
inline constexpr std::size_t kAppearance = 0, kReader = 1, kContent = 2, kPrivacy = 3, kSync = 4,
                             kTamsel = 5, kStorage = 6, kDownloads = 7, kBackup = 8, kImport = 9,
                             kLibraryFolders = 10, kAbout = 11, kReaderKeys = 12;
}
// The sections this page draws, in order.
inline constexpr std::array<std::size_t, 13> kShownSections = {
    section::kAppearance, section::kReader,         section::kContent, section::kPrivacy,
    section::kSync,       section::kTamsel,         section::kStorage, section::kDownloads,
    section::kBackup,     section::kImport,         section::kLibraryFolders,
    section::kAbout,      section::kReaderKeys};

// What a section shows of the page's own fields; the rest it reads from entities, signals and
// queries that redraw it themselves. A section whose slice stays is not drawn again when the
// page changes.
struct SectionSlice {
  std::optional<ImageCacheSize> image_cache_size;  // Storage
  bool clearing_cache = false;                      // Storage
  bool backing_up = false;                          // Backup
  bool restoring = false;                           // Backup
  std::optional<std::pair<std::uint64_t, std::uint64_t>> moving_downloads;  // Downloads
  friend bool operator==(const SectionSlice&, const SectionSlice&) = default;
};

struct Settings {
  // Filled once from the stored settings; the page keeps no signal of them.
  fw::Entity<vorl::components::InputState> address_input;
  fw::Entity<vorl::components::InputState> tamsel_address_input;
  // Never filled from storage: a token lives here only until connect.
  fw::Entity<vorl::components::InputState> tamsel_token_input;
  fw::Entity<vorl::components::InputState> device_name_input;
  std::shared_ptr<DownloadsResults> downloads_query;
  // The MangaDex follows import dialog; what was typed into it goes with the page.
  fw::Entity<import::MangaDexImport> mangadex_import;
  std::optional<fw::Task<void>> pending;  // the rename under way
  ImageCacheSize image_cache_size;
  bool clearing_cache = false;
  bool backing_up = false;
  bool restoring = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> moving_downloads;  // (done, total)
  std::vector<backup::BackupListing> backups;  // newest first, read when the page opens
  fw::WeakEntity<Settings> self;

  fw::AnyElement render(fw::Window& window, fw::Context<Settings>& cx);
  // The sectioned-scroll page model.
  std::size_t part_count(std::optional<float> width, fw::Context<Settings>& cx) const;
  fw::AnyElement render_part(std::size_t part, std::optional<float> width, fw::Window& window,
                             fw::Context<Settings>& cx);
  SectionSlice part_slice(std::size_t part) const;
};

// The page as the settings route opens it: the inputs filled from the stored settings and this
// device's name, and in the background the image cache measured and the backups folder listed.
fw::Entity<Settings> new_settings_page(const RouteContext& route, fw::App& app);
fw::AnyView settings_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

// The page's navbar "settings-navbar" titled "Settings": the collapse button and the menu
// button, never a Back button.
fw::AnyElement settings_navbar(fw::Window& window, fw::App& app);

// One section: its frame (a row from 900 px of measured width, else a column; at most 1280 px)
// holding the title, the description and the body. An index past the last draws the last.
fw::AnyElement render_settings_section(Settings& page, std::size_t index, bool measured,
                                       float width, fw::Window& window,
                                       fw::Context<Settings>& cx);

// A section's title and its description (the responsive-layout variant when `responsive`).
struct SectionText {
  std::string_view title;
  std::string_view description;
};
SectionText settings_section_text(std::size_t index, bool responsive);

// Hands the trimmed address and the token as typed to the list-server sync, and empties the
// token input with its undo history.
void connect_tamsel_action(Settings& page, fw::App& app);

// Hands the field's remoteStorage address, trimmed, to the Cubari sync's sign-in; an empty
// address goes on as it is, for the sync to answer.
void connect_sync_account_from_field(const fw::Entity<vorl::components::InputState>& address_input,
                                     fw::App& app);

// The Sync section's "Connect" and "Connect again": the page's address field to the sign-in.
void connect_cubari_sync(Settings& page, fw::App& app);

// Stores the trimmed device name (blanks only: the stored name goes and the host's applies
// again), then shows the name in effect, makes every "db" query stale and tells the Cubari sync.
// A failure is logged; the input keeps what was typed.
void rename_device_action(Settings& page, fw::Context<Settings>& cx);

// Runs `action` on the page when it still exists; nothing otherwise.
template <class F>
void on_settings_page(const fw::WeakEntity<Settings>& page, fw::App& app, F action) {
  static_cast<void>(page.update(app, [&](Settings& settings, fw::Context<Settings>& cx) {
    action(settings, cx);
  }));
}

}  // namespace velpra::ui::pages::settings
