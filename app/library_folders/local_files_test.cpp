// Adding series from files, saving a download as CBZ, and the settings section's rows, over a
// real library database file, archives written at test time and a fake file picker.

#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>

#include "app/library_folders/cbz_export.h"
#include "app/library_folders/folder_rows.h"
#include "app/library_folders/local_import.h"
#include "app/library_folders/testing_fixture.h"
#include "app/save/save_as.h"
#include "app/services/sync_notice.h"
#include "app/services/testing/served_images.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/testing/fake_file_chooser.h"
#include "framework/testing/fake_path_revealer.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/router/links.h"

namespace velpra::ui::library_folders {
namespace {

using testing::LibraryFoldersFixture;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;
namespace vc = vorl::components;

// Gives each test a router, a scripted picker and a window showing the settings section. The
// window is a member, so it opens before the constructor body creates the router.
class LocalFilesTest : public LibraryFoldersFixture {
 protected:
  LocalFilesTest() {
    vorl::router::RouterOptions options;
    options.routes = std::make_shared<ui::testing::AnyPathRoutes>("Page");
    // Tests start at /library, so a changed location shows that an import opened a series page,
    // and an unchanged one that it did not.
    options.initial = vorl::router::parse_path_location("/library");
    router = *t.update([&](fw::App& app) { return vorl::router::create_router_state(options, app); });
    t.run_until_parked();
  }

  // The picker answers `picked` (none: cancelled) and records what it was asked.
  void picker_answers(vc::FilePickAnswer picked) {
    t.update([&](fw::App& app) {
      // The answer is captured by copy, so it serves every pick until the next picker_answers()
      // call replaces the picker.
      vc::set_file_picker(app, [this, picked](const vc::FileBrowserOptions& options, fw::Window&) {
        asked.push_back(options);
        auto [sender, receiver] = fw::oneshot<vc::FilePickAnswer>();
        // The answer is sent before the receiver is handed back, so the pick is already settled
        // when the code under test waits for it.
        sender.send(picked);
        return std::move(receiver);
      });
    });
  }
  // Imports without the picker and runs the task to its end. The final check catches an import
  // that still waits for something after the app has parked.
  void import(std::vector<fs::path> paths) {
    auto task = t.update([&](fw::App& app) { return spawn_local_import(paths, router, app); });
    t.run_until_parked();
    EXPECT_TRUE(task.is_finished());
  }
  std::string at() { return vorl::router::fmt_location(router->location()); }

  std::shared_ptr<vorl::router::RouterState> router;
  // Requests pile up over the whole test, also across several picker_answers() calls, so the
  // second pick is asked[1].
  std::vector<vc::FileBrowserOptions> asked;
  fw::testing::TestWindow win{t, {800, 600}, [](fw::Window& w, fw::App& app) {
                                return render_library_folders_section(w, app);
                              }};
};

TEST_F(LocalFilesTest, OneArchiveOpensItsSeriesPageAndAgainReachesTheSameSeries) {
  const fs::path one = dir("in") / "Kestrel.cbz";
  cbz(one);
  import({one});
  // A single archive that was added needs no toast, since opening its series page is the answer.
  EXPECT_TRUE(toast_titles().empty());
  const std::string page = at();
  EXPECT_TRUE(page.starts_with("/series?source=local&manga=")) << page;
  ASSERT_EQ(local_rows(), 1u);
  // Gives the row values that a fresh import would not have, so that an import overwriting the
  // existing entry would show below.
  storage::testing::exec(*db, "UPDATE library SET status = 'completed', favorite = 1, pinned = 1");

  // Leaves the series page first. Otherwise the location would be the same even if the second
  // import did not navigate.
  router->navigate(vorl::router::parse_path_location("/library"), vorl::router::HistoryMode::push(),
                   t.app());
  t.run_until_parked();
  import({one});
  EXPECT_EQ(at(), page);
  // One row with the user's values: the second import neither added a duplicate nor reset status,
  // favorite or pinned.
  EXPECT_EQ(storage::testing::rows(*db, "SELECT status, favorite, pinned FROM library"),
            Strings{"completed|1|1"});
}

TEST_F(LocalFilesTest, ImportReportsTable) {
  const fs::path in = dir("in");
  for (const char* name : {"a.cbz", "b.cbz", "c.cbz"}) cbz(in / name);
  archives::testing::write_file(in / "notes.txt", "not an archive");
  archives::testing::write_file(in / "other.txt", "not one either");

  // An import only marks the library's queries stale: the syncs are not told.
  int heard = 0;
  t.update([&](fw::App& app) {
    services::set_sync_change_listener(app, services::SyncListener::ListServer,
                                       [&heard](fw::App&) { ++heard; });
  });
  import({in / "a.cbz", in / "b.cbz", in / "c.cbz"});
  EXPECT_EQ(heard, 0);
  // Several series give a toast with their number and leave the location alone, as there is no
  // single page to open.
  ASSERT_EQ(toast_titles(), Strings{"Added 3 series"});
  EXPECT_EQ(toasts().back().icon, "i-lucide-folder-check");
  EXPECT_EQ(toasts().back().color, vorl::theme::ColorRole::Success);
  EXPECT_EQ(at(), "/library");

  import({in / "notes.txt", in / "a.cbz"});
  // One path fails and one succeeds. The failure gets the toast, while a.cbz, known from the
  // import before, opens its page as a single series does.
  ASSERT_EQ(toast_titles().back(), "1 series couldn't be added");
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description),
            "notes.txt: there are no pages here");
  EXPECT_EQ(toasts().back().color, vorl::theme::ColorRole::Error);
  EXPECT_TRUE(at().starts_with("/series?source=local&manga=")) << "then the other's page";

  import({in / "other.txt", in / "notes.txt"});
  EXPECT_EQ(toast_titles().back(), "2 series couldn't be added");
  // With several failures the title counts them, and the description gives only the first one in
  // the order of the paths.
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description),
            "other.txt: there are no pages here");

  import({in / "gone.cbz"});
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description),
            "gone.cbz: No such file or directory");
  import({in / "gone" / ""});
  // A path that ends in a separator has an empty file name, so the name told to the user must come
  // from the component before it.
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description),
            "gone: No such file or directory")
      << "a folder written with a separator at the end";
  // Still the three from the first import: the failures left no rows, and importing a.cbz again
  // made no second one.
  EXPECT_EQ(local_rows(), 3u);
}

// A picked archive that cannot be read, or holds no page, is not added: the user learns now,
// not when the series will not open. A folder names its broken archive.
TEST_F(LocalFilesTest, AnArchiveThatCannotBeReadIsNotAdded) {
  const fs::path in = dir("in");
  // The name ends in .cbz but the content is one repeated character, so the check has to open the
  // archive and cannot go by the extension.
  archives::testing::write_file(in / "noise.cbz", std::string(4000, '\x5a'));
  archives::testing::write_file(in / "cut.cbz", "PK\x03\x04cut");
  // A zip with series information and 0 pages. It opens without an error and is refused for having
  // no pages, which gives a different message.
  archives::testing::write_cbz(in / "notes.cbz", 0, "<Series>Notes</Series>");
  cbz(in / "Shelf" / "Vol 1.cbz");
  // One broken archive next to a good one refuses the whole folder. The message names both the
  // folder and the archive at fault.
  archives::testing::write_file(in / "Shelf" / "Vol 2.cbz", "not a zip");
  const struct {
    const char* picked;
    const char* told;
  } cases[] = {
      {"noise.cbz", "noise.cbz: the archive can't be read: "},
      {"cut.cbz", "cut.cbz: the archive can't be read: "},
      {"notes.cbz", "notes.cbz: there are no pages here"},
      {"Shelf", "Shelf: Vol 2.cbz: the archive can't be read: "},
  };
  for (const auto& c : cases) {
    import({in / c.picked});
    ASSERT_FALSE(toast_titles().empty()) << c.picked;
    EXPECT_EQ(toast_titles().back(), "1 series couldn't be added") << c.picked;
    // Only the start is compared where the text ends in a colon, because the reason after it comes
    // from reading the archive.
    EXPECT_TRUE(vc::toast_plain_text(*toasts().back().description).starts_with(c.told))
        << vc::toast_plain_text(*toasts().back().description);
  }
  EXPECT_EQ(local_rows(), 0u);
  EXPECT_EQ(at(), "/library");
  // With the broken archive gone the same folder imports, which shows that the earlier refusal
  // left nothing behind to block it.
  fs::remove(in / "Shelf" / "Vol 2.cbz");
  import({in / "Shelf"});
  EXPECT_EQ(local_rows(), 1u) << "the folder is added once its archives read";
}

TEST_F(LocalFilesTest, ThePickerAsksForFilesOrFoldersAndACancelShowsNothing) {
  const fs::path in = dir("in");
  cbz(in / "a.cbz");
  // No value stands for a cancelled dialog, which must end without a toast and without a row.
  picker_answers(std::nullopt);
  // The first argument chooses between files (false) and folders (true). The picker is asked for
  // one kind or the other, not for both.
  t.update([&](fw::App& app) { pick_local_files(false, win.window(), router, app); });
  t.run_until_parked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].files);
  EXPECT_FALSE(asked[0].directories);
  EXPECT_TRUE(asked[0].multiple);
  // The request carries no filter, so the choice is not narrowed to certain extensions and
  // unsuitable files are left for the import to refuse.
  EXPECT_TRUE(asked[0].filters.empty());
  EXPECT_EQ(asked[0].confirm_label, "Add to the library");
  EXPECT_TRUE(asked[0].preview);
  EXPECT_TRUE(toast_titles().empty());
  EXPECT_EQ(local_rows(), 0u);

  picker_answers(std::vector<fs::path>{in});
  t.update([&](fw::App& app) { pick_local_files(true, win.window(), router, app); });
  t.run_until_parked();
  EXPECT_FALSE(asked[1].files);
  EXPECT_TRUE(asked[1].directories);
  EXPECT_EQ(local_rows(), 1u) << "a folder of chapters is one series";
}

TEST_F(LocalFilesTest, TheSuggestedNameIsSafe) {
  records::DownloadRecord record;
  record.manga_title = "Kestrel: Rise";
  record.chapter_title = "Chapter 1 · Dawn?";
  // The colon and the question mark are dropped, while the middle dot and the spaces stay.
  // "Kestrel: Rise" becomes "Kestrel Rise", and the two titles are joined by " - ".
  EXPECT_EQ(cbz_suggested_name(record), "Kestrel Rise - Chapter 1 · Dawn.cbz");
}

TEST_F(LocalFilesTest, SettingsSectionRowsAddAndForget) {
  EXPECT_NE(std::ranges::find(win.window().accessibility_tree().texts, "No library folders yet."),
            win.window().accessibility_tree().texts.end());
  const fs::path shelf = dir("Comics");
  cbz(shelf / "a.cbz", "Alpha");
  picker_answers(std::vector<fs::path>{shelf});
  // Finds a button by its accessible name. The window is refreshed first, because the tree would
  // otherwise show the state before the last change.
  const auto button = [&](std::string_view name) -> std::optional<fw::accessibility::Node> {
    win.refresh();
    for (const auto& node : win.window().accessibility_tree().nodes)
      if (node.role == fw::accessibility::Role::Button && node.name == name) return node;
    return std::nullopt;
  };
  const auto click = [&](std::string_view name) {
    const auto node = button(name);
    // This assertion leaves only the lambda. A missing button is reported as a failure, but the
    // test itself goes on after the click.
    ASSERT_TRUE(node) << name;
    win.click({node->bounds.origin.x + node->bounds.size.width / 2,
               node->bounds.origin.y + node->bounds.size.height / 2});
  };
  ASSERT_TRUE(button("Rescan library folders"));
  EXPECT_TRUE(button("Rescan library folders")->properties.disabled) << "no folder yet";
  click("Add library folder");
  // One click carries the whole path: the picker answers, the folder is listed, and its first scan
  // ends before the rows are checked.
  t.run_until_parked();
  EXPECT_TRUE(asked.at(0).directories);
  EXPECT_FALSE(asked.at(0).files);
  EXPECT_EQ(asked.at(0).confirm_label, "Add as a library folder");
  EXPECT_TRUE(asked.at(0).preview);
  // The picked path is stored in canonical form, so the expected text is made the same way in case
  // the temporary directory lies behind a link.
  const std::string text = fs::canonical(shelf).string();
  EXPECT_EQ(folders(), Strings{text});
  // The window has to be drawn again before its texts are read, since the scan changed the row
  // after the last refresh.
  win.refresh();
  const auto& texts = win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts, text + " \u00b7 1 series"), texts.end());
  EXPECT_FALSE(button("Rescan library folders")->properties.disabled);

  // The label uses the folder's display name, while the row above shows its full path.
  click("Forget the library folder Comics");
  t.run_until_parked();
  // Only the first question is expected: the click opens it and must not forget the folder yet.
  EXPECT_EQ(questions(), 1u);
}

TEST_F(LocalFilesTest, TheAddFilesMenuOffersARescanOnlyWithLibraryFolders) {
  picker_answers(std::nullopt);
  fw::testing::TestWindow menu_window{t, {800, 600}, [this](fw::Window& w, fw::App& app) {
                                        return fw::AnyElement(vc::App{}.child(
                                            local_files_menu(router, w, app)));
                                      }};
  const auto nodes = [&](fw::accessibility::Role role) {
    // The nodes are collected by value, so a list stays usable after the next refresh replaces the
    // tree.
    menu_window.refresh();
    std::vector<fw::accessibility::Node> out;
    for (const auto& node : menu_window.window().accessibility_tree().nodes)
      if (node.role == role) out.push_back(node);
    return out;
  };
  const auto click = [&](fw::accessibility::Role role, std::string_view name) {
    for (const auto& node : nodes(role)) {
      if (node.name != name) continue;
      menu_window.click({node.bounds.origin.x + node.bounds.size.width / 2,
                         node.bounds.origin.y + node.bounds.size.height / 2});
      // Parks after the click so that an opened menu or an answered picker is in place for the
      // next lookup.
      t.run_until_parked();
      return;
    }
    ADD_FAILURE() << "no " << name;
  };
  click(fw::accessibility::Role::Button, "Add series from your files");
  EXPECT_EQ(nodes(fw::accessibility::Role::MenuItem).size(), 3u);
  click(fw::accessibility::Role::MenuItem, "CBZ or ZIP files\u2026");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].files);

  // Listing the folder is enough for the extra entry. It need not have been scanned or hold any
  // archive.
  set_folders({dir("shelf").string()});
  // The menu is opened a second time to see its entries with a folder listed: four now, where
  // there were three.
  click(fw::accessibility::Role::Button, "Add series from your files");
  const auto items = nodes(fw::accessibility::Role::MenuItem);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.back().name, "Rescan library folders");
}

// Starts each test with a complete three-page download on disk, a scripted save dialog and a fake
// file manager, so an export can run from the click to the written file.
class CbzExportTest : public LibraryFoldersFixture {
 protected:
  CbzExportTest() {
    // These services include what the export needs to run.
    // WithoutADownloadsManagerTheClickIsAnswered replaces them to test the other case.
    services::testing::install_services_with_served_images(t, db, temp.path() / "net", served);
    t.update([&](fw::App& app) {
      vorl::components::install_file_chooser(app, dialogs);
      revealer.install(app);
    });
    record.source_id = records::SourceId{"mangadex"};
    record.manga_id = records::MangaId{"m"};
    record.chapter_id = records::ChapterId{"c"};
    record.manga_title = "Kestrel";
    record.chapter_title = "Chapter 1";
    record.status = records::DownloadStatus::Complete;
    record.page_count = 3;
    record.downloaded_pages = 3;
    record.directory = dir("chapter").string();
    // Each page gets its own content, such as "page 1" followed by 100 times 'b', so swapped or
    // repeated pages would show up when the bytes are compared.
    for (int i = 1; i <= 3; ++i) {
      std::ofstream(fs::path(*record.directory) / fmt::format("{:04}.jpg", i), std::ios::binary)
          << "page " << i << std::string(100, char('a' + i));
    }
  }
  // Scripts the dialog's answer before the export starts, then runs it to its end. Without a path
  // the dialog counts as cancelled.
  void save(std::optional<fs::path> to) {
    if (to) {
      dialogs->script(fw::platform::ChooserAnswer(std::vector<fs::path>{*to}));
    } else {
      dialogs->script(fw::platform::ChooserAnswer(std::nullopt));
    }
    auto task =
        fw::update_window(t.app(), window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) {
          return export_chapter_cbz(record, w, app);
        });
    // The update gives no value when the window cannot be reached, so this must hold before the
    // task is looked at.
    ASSERT_TRUE(task.has_value());
    t.run_until_parked();
    EXPECT_TRUE(task->is_finished());
  }

  // The served images go before the app: its network side lets go of them first.
  ~CbzExportTest() override { ui::testing::install_services_without_network(t, db, temp.path() / "data"); }

  services::testing::ServedImages served;
  std::shared_ptr<fw::testing::FakeFileChooser> dialogs =
      std::make_shared<fw::testing::FakeFileChooser>();
  fw::testing::FakePathRevealer revealer;
  records::DownloadRecord record;
  // Declared before the window on purpose: members are set up in this order, and open_window needs
  // the fake platform already installed.
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform =
      fw::testing::install_fake_windows(t.app());
  fw::WindowHandle window = *fw::open_window(t.app(), {}, [](fw::Window&, fw::App& app) {
    return fw::AnyView(app.new_entity<testing::PlainView>(testing::PlainView{}));
  });
};

TEST_F(CbzExportTest, ADownloadedChapterIsSavedPageForPage) {
  const fs::path out = dir("out") / "Kestrel - Chapter 1.cbz";
  save(out);
  const auto asked = dialogs->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].suggested_name, "Kestrel - Chapter 1.cbz");
  ASSERT_FALSE(asked[0].filters.empty());
  EXPECT_EQ(asked[0].filters[0].patterns,
            std::vector<std::string>{fw::platform::extension_glob("cbz")});
  EXPECT_EQ(asked[0].start_folder, save::cbz_export_start_folder());
  EXPECT_EQ(toast_titles(), Strings{"Saved as CBZ"});
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description), "Kestrel - Chapter 1.cbz");

  int error = 0;
  zip_t* archive = zip_open(out.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(zip_get_num_entries(archive, 0), 3);
  // Reads the entries by index, which checks their order as well as their names: page i + 1 has to
  // be at index i.
  for (zip_uint64_t i = 0; i < 3; ++i) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
    const std::string name = fmt::format("{:04}.jpg", i + 1);
    EXPECT_EQ(stat.name, name);
    // Pages are stored without compression, and the comparison below shows that their bytes are
    // the same as in the download.
    EXPECT_EQ(stat.comp_method, ZIP_CM_STORE);
    std::string bytes(stat.size, '\0');
    zip_file_t* entry = zip_fopen_index(archive, i, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(zip_fread(entry, bytes.data(), bytes.size()), static_cast<zip_int64_t>(stat.size));
    zip_fclose(entry);
    EXPECT_EQ(bytes, storage::testing::read_file(fs::path(*record.directory) / name));
  }
  // Closes the archive without writing anything back, as it was only read.
  zip_discard(archive);
  // A second opinion from another zip reader, run only where the unzip command is installed. A
  // machine without it skips this step and does not fail.
  if (std::system("command -v unzip > /dev/null") == 0) {
    EXPECT_EQ(std::system(("unzip -tqq '" + out.string() + "'").c_str()), 0);
  }

  // "Show in folder" shows the file in the file manager.
  ASSERT_EQ(toasts().back().actions.size(), 1u);
  EXPECT_EQ(toasts().back().actions[0].label, "Show in folder");
  // Runs the toast's action by hand inside a window update, because the handler needs a window as
  // well as the app.
  static_cast<void>(fw::update_window(
      t.app(), window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) {
        (*toasts().back().actions[0].on_click)(w, app);
      }));
  EXPECT_EQ(revealer.revealed(), std::vector<fs::path>{out});
  EXPECT_EQ(toast_titles().back(), "Saved as CBZ") << "a shown file says nothing more";

  // A desktop that cannot show it says so.
  revealer.set_accepts(false);
  static_cast<void>(fw::update_window(
      t.app(), window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) {
        (*toasts().front().actions[0].on_click)(w, app);
      }));
  // Newer toasts are at the back, so the failure is found there while the saved toast with its
  // action is still at the front.
  EXPECT_EQ(toast_titles().back(), "Couldn't show the folder");
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description),
            "The file manager did not open " + out.string() + ".");
  EXPECT_EQ(toasts().back().color, vorl::theme::ColorRole::Error);
}

TEST_F(CbzExportTest, FailuresAndCancelsTable) {
  // Cancelled: nothing written, nothing shown.
  save(std::nullopt);
  EXPECT_TRUE(toast_titles().empty());
  // A cancelled dialog must not leave a file behind, not even a partial one.
  EXPECT_TRUE(fs::is_empty(dir("out")));

  // A read-only folder: the writer's text, and nothing new in the folder.
  const fs::path locked = dir("locked");
  // Read and search without write: the folder can be entered, but no file can be created in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Root is not held back by permission bits, so the save would succeed there and the case is left
  // out.
  if (::geteuid() != 0) {
    save(locked / "x.cbz");
    EXPECT_EQ(toast_titles().back(), "Could not save the CBZ");
    EXPECT_EQ(vc::toast_plain_text(*toasts().back().description), "Permission denied");
    EXPECT_TRUE(fs::is_empty(locked));
  }
  // Gives the rights back so that the temporary directory can be removed normally.
  fs::permissions(locked, fs::perms::owner_all);

  // The final move fails (a folder of that name is there): the writer's text, and the complete
  // partial file it had written stays.
  const fs::path taken = dir("out") / "taken.cbz";
  // A file cannot be renamed onto a directory, so the writing itself succeeds and only the last
  // step fails.
  fs::create_directory(taken);
  save(taken);
  EXPECT_EQ(toast_titles().back(), "Could not save the CBZ");
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description), "Is a directory");
  // The partial file carries the whole target name plus ".partial", next to the target. It is kept
  // because the pages in it are complete.
  EXPECT_TRUE(fs::is_regular_file(dir("out") / "taken.cbz.partial"));

  // A missing page: the chapter is not whole.
  fs::remove(fs::path(*record.directory) / "0002.jpg");
  // Earlier cases have already opened dialogs, so the number is compared with the one before and
  // not with zero.
  const std::size_t before = dialogs->asked().size();
  save(dir("out") / "y.cbz");
  EXPECT_EQ(toast_titles().back(), "This chapter isn't fully downloaded");
  EXPECT_EQ(dialogs->asked().size(), before) << "not asked where";
}

TEST_F(CbzExportTest, WithoutADownloadsManagerTheClickIsAnswered) {
  // Replaces the services from the constructor with ones that have no network. The chapter on disk
  // stays whole, so missing pages cannot be the cause of the failure.
  ui::testing::install_services_without_network(t, db, temp.path() / "data");
  save(dir("out") / "z.cbz");
  EXPECT_EQ(toast_titles(), Strings{"Could not save the CBZ"});
  // The reason given by the services reaches the user as it is, so the click does not end in
  // silence.
  EXPECT_EQ(vc::toast_plain_text(*toasts().back().description), "no network in these tests");
}

}  // namespace
}  // namespace velpra::ui::library_folders
