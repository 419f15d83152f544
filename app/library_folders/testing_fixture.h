#pragma once
// What the library-folder tests share (header only): a test app over a real library database
// file in a private folder, the services hub without a network side, the scanner installed
// without its start-up timer, CBZs written at test time, and reads of the toasts, the
// confirmations and the library's local rows.

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/library_folders/folder_scanner.h"
#include "app/pages/testing/page_fixture.h"
#include "app/settings/persisted.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::library_folders::testing {

namespace fs = std::filesystem;

// A window's root view that draws nothing.
struct PlainView {
  fw::AnyElement render(fw::Window&, fw::Context<PlainView>&) { return fw::AnyElement(fw::div()); }
};

class LibraryFoldersWorld {
 public:
  explicit LibraryFoldersWorld(bool install_scanner = true) {
    auto opened = storage::open_database_at(temp.path() / "library.sqlite3");
    EXPECT_TRUE(opened.has_value());
    db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
    ui::testing::install_services_without_network(t, db, temp.path() / "data");
    t.set_wall_clock(fw::WallTime(std::chrono::seconds(1'700'000'000)));
    if (install_scanner) t.update([](fw::App& app) { install_folder_scanner(app, false); });
  }

  // A folder under the private folder, made when missing.
  fs::path dir(const std::string& name) {
    const fs::path path = temp.path() / "files" / name;
    fs::create_directories(path);
    return path;
  }
  // A CBZ of two pages; with a series, its ComicInfo names it.
  static void cbz(const fs::path& path, const std::string& series = "") {
    archives::testing::write_cbz(path, 2,
                                 series.empty() ? "" : "<Series>" + series + "</Series>");
  }

  std::vector<std::string> folders() {
    return t.update(
        [](fw::App& app) { return settings::persisted_library_folders(app).get_untracked(app); });
  }
  void set_folders(std::vector<std::string> list) {
    t.update([&](fw::App& app) { settings::persisted_library_folders(app).set(list, app); });
  }
  FolderScanState state() {
    return t.update([](fw::App& app) { return folder_scan_state(app)->get_untracked(app); });
  }
  const FolderScanner& scanner() {
    return global_folder_scanner(t.app())->read(t.app());
  }
  std::size_t local_rows() {
    return storage::testing::rows(*db, "SELECT manga_id FROM library WHERE source_id = 'local'")
        .size();
  }

  std::vector<vorl::components::Toast> toasts() {
    return t.update([](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  }
  std::vector<std::string> toast_titles() {
    std::vector<std::string> out;
    for (const auto& toast : toasts())
      out.push_back(toast.title ? vorl::components::toast_plain_text(*toast.title) : "");
    return out;
  }

  // How many confirmations are open.
  std::size_t questions() {
    std::size_t open = 0;
    for (const auto& entry : vorl::components::overlay_store(t.app()).read(t.app()).entries)
      open += entry.open ? 1 : 0;
    return open;
  }
  // Answers the newest open confirmation.
  void answer(bool yes) {
    std::optional<std::uint64_t> id;
    for (const auto& entry : vorl::components::overlay_store(t.app()).read(t.app()).entries)
      if (entry.open) id = entry.id;
    ASSERT_TRUE(id.has_value());
    t.update([&](fw::App& app) { vorl::components::answer_overlay(app, *id, std::any(yes)); });
    t.run_until_parked();
  }

  vorl::testing::ScratchFolder temp;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db;
};

class LibraryFoldersFixture : public ::testing::Test, public LibraryFoldersWorld {};

}  // namespace velpra::ui::library_folders::testing
