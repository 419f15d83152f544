// The Import section of the settings page: the Mihon task behind "Choose backup" with a faked
// file browser, and the MangaDex follows dialog with its import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/import/mangadex_import.h"
#include "app/import/mihon_import.h"
#include "app/data/queries.h"
#include "app/pages/settings/sections.h"
#include "app/pages/settings/settings.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/settings/persisted.h"
#include "framework/accessibility/accessibility.h"
#include "framework/async/channel.h"
#include "framework/testing/fake_url_opener.h"
#include "framework/window/testing/test_window.h"
#include "src/imports/mihon/testing/wire_writer.h"
#include "src/storage/library.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/query/observer.h"
#include "ui-library/router/links.h"

namespace velpra::ui::import {
namespace {

using imports::mihon::LeftOutSeries;
using imports::mihon::MihonImportSummary;
using imports::mihon::testing::Wire;
using pages::settings::Settings;

// Used both in the backup's series path and in the library look-up after the import: what follows
// "/manga/" there is the id the series is stored under.
constexpr std::string_view kSeriesId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// A backup of one favourite MangaDex series with chapter 1 read.
std::string one_series_backup() {
  // The 7 in field 1 is the same 7 that the source record below pairs with the name "MangaDex";
  // the two have to agree for the series to belong to that source. The fixed32 value is the bit
  // pattern of the float 1.0, the chapter's number.
  const Wire series = Wire()
                          .varint(1, 7)
                          .text(2, "/manga/" + std::string(kSeriesId))
                          .text(3, "Series")
                          .message(16, Wire().text(1, "/c/1").varint(4, 1).fixed32(9, 0x3F800000u));
  return Wire().message(1, series).message(101, Wire().text(1, "MangaDex").varint(2, 7)).bytes();
}

TEST(MihonImportText, TheToastTellsCountsShelvesAndWhatWasLeftOut) {
  // Makes n left-out series titled T1 to Tn, all of the source "Other", so a case can set how many
  // there are.
  auto left = [](int n) {
    std::vector<LeftOutSeries> out;
    for (int i = 1; i <= n; ++i) out.push_back({fmt::format("T{}", i), "Other"});
    return out;
  };
  struct Case {
    MihonImportSummary summary;
    std::string_view text;
  };
  // After the list come the series added, those already present, the chapters read and the
  // shelves. Zero present or zero shelves drop out of the text, while zero added and zero chapters
  // are still told. At most three left-out series are named: five give T1 to T3 "and 2 more".
  const Case cases[] = {
      {{{}, 1, 0, 1, 0}, "1 series added, 1 chapter read."},
      {{{}, 0, 1, 1, 0}, "0 series added (1 already in the library), 1 chapter read."},
      {{{}, 2, 0, 0, 1}, "2 series added, 0 chapters read, 1 shelf."},
      {{{}, 2, 0, 12, 3}, "2 series added, 12 chapters read, 3 shelves."},
      {{left(2), 0, 0, 0, 0},
       "0 series added, 0 chapters read. Not on a source Velpra reads: T1 (Other), T2 (Other)."},
      {{left(5), 0, 0, 0, 0},
       "0 series added, 0 chapters read. Not on a source Velpra reads: T1 (Other), T2 (Other), "
       "T3 (Other) and 2 more."},
  };
  for (const auto& c : cases) EXPECT_EQ(mihon_import_description(c.summary), c.text);
}

TEST(MihonImportText, AFileTooLargeOrForeignFailsWithItsText) {
  vorl::testing::ScratchFolder folder;
  auto db = storage::testing::memory_database();
  const auto big = folder.path() / "big.tachibk";
  { std::ofstream(big) << "x"; }
  // The stream's block has ended, so the file is closed before its size changes. Resizing
  // stretches the one byte to 100 * 1,048,576 = 104,857,600 bytes without the test writing them.
  std::filesystem::resize_file(big, std::uintmax_t{100} << 20);
  EXPECT_EQ(run_mihon_import(big, db).error(), "the file is larger than a backup can be");
  const auto hello = folder.path() / "hello.tachibk";
  { std::ofstream(hello) << "Hello"; }
  // Five bytes are well within the size limit, so this failure is about the content.
  EXPECT_EQ(run_mihon_import(hello, db).error(), "this isn't a Mihon or Tachiyomi backup");
}

TEST(MihonImportText, ADatabaseFailureEndsInItsTextNotInASummary) {
  vorl::testing::ScratchFolder folder;
  auto db = storage::testing::memory_database();
  // Refuses every insert into the library. The backup itself is well formed, so the import gets
  // past reading it and fails at the database.
  storage::testing::exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON library "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto path = folder.path() / "one.tachibk";
  { std::ofstream(path, std::ios::binary) << one_series_backup(); }
  const auto result = run_mihon_import(path, db);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "database operation failed: refused");
}

// Holds a settings page over the fixture's app, with a file browser that replies at once. A test
// sets `answer` before a press and reads `asked` afterwards; work started by a press runs when the
// fixture settles.
class ImportSectionTest : public ::testing::Test {
 protected:
  ImportSectionTest() {
    f.t.update([this](fw::App& app) {
      vorl::components::set_file_picker(
          app, [this](const vorl::components::FileBrowserOptions& options, fw::Window&) {
            asked.push_back(options);
            // The answer is sent before the receiver is handed over, so the import finds it
            // waiting. It is read at each press, which lets a test change it between two presses.
            auto [sender, receiver] = fw::oneshot<vorl::components::FilePickAnswer>();
            sender.send(answer);
            // A structured binding isn't moved implicitly on return, so the move has to be written
            // out.
            return std::move(receiver);
          });
    });
    // The members are initialised before this body, so the page already exists here and gets to
    // finish what it started.
    f.settle();
  }
  // Runs before the members are destroyed: pending work ends while the page and the `this`
  // captured by the file browser are still there.
  ~ImportSectionTest() override { f.settle(); }

  // Draws the import section alone, with the dialog that belongs to `page`, so a change made
  // through `page` shows at the next draw. The callback captures the fixture, so the window must
  // not outlive it.
  fw::testing::TestWindow section_window() {
    return fw::testing::TestWindow(f.t, {1000, 1400}, [this](fw::Window& window, fw::App& app) {
      const auto dialog = page.read(app).mangadex_import;
      return pages::settings::render_import_section(dialog, window, app);
    });
  }

  struct ToastText {
    std::string title, description, icon;
    vorl::theme::ColorRole color = vorl::theme::ColorRole::Primary;
  };
  // Gives the toasts as plain strings, the newest last. A missing title, description or icon
  // becomes an empty string, so the result doesn't tell absent from empty.
  std::vector<ToastText> toasts() {
    std::vector<ToastText> out;
    const auto store = f.t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app); });
    for (const auto& toast : store.toasts) {
      out.push_back({toast.title ? vorl::components::toast_plain_text(*toast.title) : "",
                     toast.description ? vorl::components::toast_plain_text(*toast.description)
                                       : "",
                     toast.icon.value_or(""), toast.color});
    }
    return out;
  }

  // A cached "db" query that nothing watches any more: a refresh can only mark it stale.
  auto unobserved_db_entry() {
    // The order matters: the first settle lets the query load, the entry is fetched while the
    // observer still has its query, and only then is the query taken away.
    auto observer = f.t.update([](fw::App& app) {
      return vorl::query::QueryObserver<data::ShelvesKey, records::Shelves>::observe(
          data::shelves_query(app), app);
    });
    f.settle();
    auto entry = f.t.update([&](fw::App& app) { return observer->entry(app); });
    f.t.update([&](fw::App& app) { observer->set_query(std::nullopt, app); });
    // Fresh at the start, so a mark found later was made by the step under test.
    EXPECT_FALSE(entry->is_invalidated());
    return entry;
  }

  std::filesystem::path write_file(std::string_view name, std::string_view bytes) {
    const auto path = f.folder.path() / name;
    // The temporary stream is gone at the end of this statement, which closes the file before
    // anyone reads the path. Binary mode keeps the backup's bytes as they are.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Declared before `page`, whose initialiser uses it: members are initialised in the order of
  // declaration.
  ui::testing::RoutedPageFixture f;
  fw::Entity<Settings> page =
      f.t.update([&](fw::App& app) { return pages::settings::new_settings_page(f.route(), app); });
  // Left at its default this stands for a cancelled pick; a test that picks a file assigns a
  // vector of paths.
  vorl::components::FilePickAnswer answer;
  std::vector<vorl::components::FileBrowserOptions> asked;
};

TEST_F(ImportSectionTest, ChooseBackupImportsThePickedFileAndReportsIt) {
  auto win = section_window();
  win.draw();
  // Cancelled: nothing is said.
  win.click(win.center_of("import-mihon"));
  f.settle();
  // The browser was asked once, so the silence checked below comes from the cancelled pick and not
  // from a click that missed.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].files);
  EXPECT_FALSE(asked[0].directories || asked[0].multiple);
  EXPECT_EQ(asked[0].confirm_label, "Import");
  EXPECT_TRUE(asked[0].preview);
  EXPECT_TRUE(toasts().empty());

  // Stays the answer for the next two presses, so the same backup is imported twice.
  answer = std::vector{write_file("one.tachibk", one_series_backup())};
  win.click(win.center_of("import-mihon"));
  f.settle();
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].title, "Mihon library imported");
  EXPECT_EQ(toasts()[0].description, "1 series added, 1 chapter read.");
  // The entry is looked up by the lower-case source id and the id from the backup's path, which
  // shows how the import maps the two.
  const auto stored = storage::get_library_entry(
      *f.db, {records::SourceId{"mangadex"}, records::MangaId{std::string(kSeriesId)}});
  ASSERT_TRUE(stored && *stored);

  // The second import of the same file counts the series as present instead of adding it, yet
  // still counts its chapter as read.
  win.click(win.center_of("import-mihon"));
  f.settle();
  EXPECT_EQ(toasts().back().description,
            "0 series added (1 already in the library), 1 chapter read.");

  // The pick itself succeeds and the import fails on the content. The earlier toasts are still in
  // the store, hence back() below.
  answer = std::vector{write_file("hello.tachibk", "Hello")};
  win.click(win.center_of("import-mihon"));
  f.settle();
  EXPECT_EQ(toasts().back().title, "Couldn't import the backup");
  EXPECT_EQ(toasts().back().description, "this isn't a Mihon or Tachiyomi backup");
}

// Nothing marks a Mihon import as running: a second press while one runs starts a second
// import beside it, and each ends with its own toast.
TEST_F(ImportSectionTest, ASecondPressWhileAnImportRunsStartsASecondOne) {
  answer = std::vector{write_file("one.tachibk", one_series_backup())};
  auto win = section_window();
  win.draw();
  // Both presses arrive before either import could run.
  const fw::Point at = win.center_of("import-mihon");
  // Each press is a move, a down and an up at the same point. All six events go out within one
  // update, with no settling between the presses.
  f.t.update([&](fw::App& app) {
    for (int press = 0; press < 2; ++press) {
      for (const fw::PlatformInput& input :
           {fw::PlatformInput(fw::MouseMoveEvent{at, {}, {}}),
            fw::PlatformInput(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1}),
            fw::PlatformInput(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1})})
        win.window().dispatch_event(input, app);
    }
  });
  EXPECT_TRUE(toasts().empty());
  f.settle();
  // Two questions to the browser: the second press was neither ignored nor joined to the first.
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_EQ(toasts().size(), 2u);
  // The two summaries show the order of the writes: one import added the series, the other found
  // it there. The single library row below confirms that nothing was doubled.
  EXPECT_EQ(toasts()[0].description, "1 series added, 1 chapter read.");
  EXPECT_EQ(toasts()[1].description, "0 series added (1 already in the library), 1 chapter read.");
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT COUNT(*) FROM library"),
            std::vector<std::string>{"1"});
}

TEST_F(ImportSectionTest, TheRowsNameTheirButtons) {
  auto win = section_window();
  win.draw();
  std::vector<std::string> names;
  for (const auto& node : win.window().accessibility_tree().nodes)
    if (node.role == fw::accessibility::Role::Button) names.push_back(node.name);
  // The names are compared in tree order, so this also fixes which row comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"Import a Mihon or Tachiyomi backup",
                                             "Import MangaDex follows"}));
}

// Either end refreshes the database views first: a failed import may have written part of the
// backup already.
TEST_F(ImportSectionTest, EitherOutcomeRefreshesTheViewsAndShowsItsOwnToast) {
  struct Case {
    MihonImportResult result;
    ToastText toast;
  };
  // One failure and one success, each with all four parts of its toast. The counts in the success
  // are 1 added, 0 present, 1 chapter and 0 shelves.
  const Case cases[] = {
      {std::unexpected(std::string("database operation failed: refused")),
       {"Couldn't import the backup", "database operation failed: refused",
        "i-lucide-circle-alert", vorl::theme::ColorRole::Error}},
      {MihonImportSummary{{}, 1, 0, 1, 0},
       {"Mihon library imported", "1 series added, 1 chapter read.", "i-lucide-library-big",
        vorl::theme::ColorRole::Success}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast.title);
    // Made anew for each case, because the check needs an entry that starts out fresh.
    const auto probe = unobserved_db_entry();
    // Calls the last step of an import directly, so the result alone decides what happens; no file
    // is picked or read.
    f.t.update([&](fw::App& app) { finish_mihon_import(c.result, app); });
    EXPECT_TRUE(probe->is_invalidated());
    const auto shown = toasts();
    // Toasts pile up over the cases, so the newest, at the back, is the one compared.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().title, c.toast.title);
    EXPECT_EQ(shown.back().description, c.toast.description);
    EXPECT_EQ(shown.back().icon, c.toast.icon);
    EXPECT_EQ(shown.back().color, c.toast.color);
  }
}

// ---- MangaDex ----

class MangaDexDialogTest : public ImportSectionTest {
 protected:
  // Gives the first node with that name, or null. The pointer leads into the window's tree, so use
  // it before drawing again.
  const fw::accessibility::Node* node_named(fw::testing::TestWindow& win, std::string_view name) {
    for (const auto& node : win.window().accessibility_tree().nodes)
      if (node.name == name) return &node;
    return nullptr;
  }
  bool busy() {
    return f.t.update([&](fw::App& app) { return page.read(app).mangadex_import.read(app).busy; });
  }
  bool is_open() {
    return f.t.update([&](fw::App& app) {
      return page.read(app).mangadex_import.read(app).open.get_untracked(app);
    });
  }
  std::optional<std::string> error() {
    return f.t.update([&](fw::App& app) { return page.read(app).mangadex_import.read(app).error; });
  }
  // Takes a pointer to member, so one helper reads whichever input is asked for:
  // text_of(&MangaDexImport::password) goes from the page to its dialog, then to that input and
  // its text.
  std::string text_of(fw::Entity<vorl::components::InputState> MangaDexImport::*field) {
    return f.t.update([&](fw::App& app) {
      return *(page.read(app).mangadex_import.read(app).*field).read(app).text;
    });
  }
  void fill(fw::testing::TestWindow& win, std::string_view id, std::string_view text) {
    // The click gives the field the focus, and the typed text goes to whatever has it.
    win.click(win.center_of(fw::ElementId(std::string(id))));
    win.type_text(text);
  }
  // Opens the dialog and fills its four fields with a complete sign-in.
  void open_filled(fw::testing::TestWindow& win, std::string_view password) {
    // The button has to be drawn before it can be clicked, and the dialog's fields can be found
    // only after the draw that follows the click. The password is filled last, so the focus ends
    // in that field.
    win.draw();
    win.click(win.center_of("import-mangadex"));
    win.draw();
    fill(win, "mangadex-client-id", "personal-client-1");
    fill(win, "mangadex-client-secret", "secret");
    fill(win, "mangadex-username", "reader");
    fill(win, "mangadex-password", password);
  }
};

TEST_F(MangaDexDialogTest, IncompleteFieldsStartNothing) {
  auto win = section_window();
  win.draw();
  win.click(win.center_of("import-mangadex"));
  win.draw();
  ASSERT_TRUE(win.find("mangadex-client-id"));
  fill(win, "mangadex-client-id", "personal-client-1");
  fill(win, "mangadex-client-secret", "secret");
  // Blanks alone count as missing. The other three fields are filled, so this one keeps the button
  // disabled.
  fill(win, "mangadex-username", "   ");
  fill(win, "mangadex-password", " pass ");
  const auto* go = node_named(win, "Import follows");
  ASSERT_TRUE(go);
  EXPECT_TRUE(go->properties.disabled);
  // The password field still has the focus, so this tries the other way to start. A disabled
  // button alone wouldn't stop it.
  win.keystroke("enter");
  f.settle();
  EXPECT_FALSE(busy());
  EXPECT_EQ(text_of(&MangaDexImport::password), " pass ") << "nothing started: nothing cleared";
}

// The dialog's fields submit on Enter alone: Enter with a modifier held starts nothing.
TEST_F(MangaDexDialogTest, OnlyAPlainEnterInAFieldStartsTheImport) {
  auto win = section_window();
  open_filled(win, "pass");
  for (const char* held : {"shift-enter", "ctrl-enter", "alt-enter"}) {
    win.keystroke(held);
    f.settle();
    // A start would empty the password and leave an error, as the plain Enter further down does;
    // with both unchanged, none took place.
    EXPECT_EQ(text_of(&MangaDexImport::password), "pass") << held << " started the import";
    EXPECT_FALSE(error()) << held;
  }
  win.keystroke("enter");
  f.settle();
  EXPECT_EQ(text_of(&MangaDexImport::password), "") << "a plain Enter starts it";
  EXPECT_EQ(error(), "no network in these tests");
}

TEST_F(MangaDexDialogTest, APressEmptiesTheSecretsForGoodAndShowsWhyItCannotStart) {
  auto win = section_window();
  open_filled(win, " pass ");
  EXPECT_FALSE(node_named(win, "Import follows")->properties.disabled);
  win.click(win.center_of("mangadex-import-go"));
  f.settle();
  win.draw();
  // Only the two secrets are emptied. The client id and user name stay, so another try needs just
  // the secrets typed again.
  EXPECT_EQ(text_of(&MangaDexImport::client_secret), "");
  EXPECT_EQ(text_of(&MangaDexImport::password), "");
  EXPECT_EQ(text_of(&MangaDexImport::client_id), "personal-client-1");
  EXPECT_EQ(text_of(&MangaDexImport::username), "reader");
  // Undo in the emptied field brings nothing back.
  win.click(win.center_of("mangadex-password"));
  // If the emptying were recorded as an ordinary edit, this would put the secret back into the
  // field.
  win.keystroke("ctrl-z");
  EXPECT_EQ(text_of(&MangaDexImport::password), "");
  // The page's services have no network side: its text is the failure, with no request.
  EXPECT_EQ(error(), "no network in these tests");
  EXPECT_TRUE(win.find("mangadex-import-error"));
  // The failed start has also ended the busy state, which would otherwise keep the button
  // disabled.
  EXPECT_FALSE(busy());
  EXPECT_TRUE(toasts().empty());

  // Closed and opened again: the old failure is gone.
  win.advance_clock(std::chrono::milliseconds(500));  // the dialog has come in
  win.click(win.center_of("mangadex-import-cancel"));
  win.advance_clock(std::chrono::milliseconds(300));  // the closing dialog leaves
  f.settle();
  EXPECT_EQ(error(), "no network in these tests") << "kept while the dialog is closed";
  EXPECT_FALSE(is_open());
  // Opening is what clears the failure: it was still set a moment ago, with the dialog closed.
  win.click(win.center_of("import-mangadex"));
  EXPECT_TRUE(is_open());
  win.draw();
  EXPECT_FALSE(error());
  EXPECT_FALSE(win.find("mangadex-import-error"));
}

// What was typed shows as typed in the id and user fields, as bullets in the two secret ones;
// an import that runs while the dialog is closed is still running when it opens again.
TEST_F(MangaDexDialogTest, SecretsAreHiddenAndAReopenedDialogShowsTheRunningImport) {
  auto win = section_window();
  win.window().set_accessibility_active(true);
  open_filled(win, "pass");
  win.draw();
  struct Field {
    std::string_view id, typed;
    bool hidden;
  };
  for (const Field& field : {Field{"mangadex-client-id", "personal-client-1", false},
                             Field{"mangadex-client-secret", "secret", true},
                             Field{"mangadex-username", "reader", false},
                             Field{"mangadex-password", "pass", true}}) {
    // Finds the input by place: the id gives the field's centre, and the text input whose bounds
    // hold that point is taken, the last one if several do.
    const fw::Point centre = win.center_of(fw::ElementId(std::string(field.id)));
    const fw::accessibility::Node* node = nullptr;
    for (const auto& n : win.window().accessibility_tree().nodes)
      if (n.role == fw::accessibility::Role::TextInput && n.bounds.contains(centre)) node = &n;
    ASSERT_TRUE(node && node->properties.value) << field.id;
    if (field.hidden) {
      // Being different isn't enough: a value such as the secret with something added would pass
      // this check, so the next one searches for the typed text inside it.
      EXPECT_NE(*node->properties.value, field.typed) << field.id;
      EXPECT_EQ(node->properties.value->find(field.typed), std::string::npos) << field.id;
    } else {
      EXPECT_EQ(*node->properties.value, field.typed) << field.id;
    }
  }

  win.advance_clock(std::chrono::milliseconds(500));  // the dialog has come in
  win.click(win.center_of("mangadex-import-cancel"));
  win.advance_clock(std::chrono::milliseconds(300));  // the closing dialog leaves
  f.settle();
  // An import started before the close is still running.
  f.t.update([&](fw::App& app) {
    page.read(app).mangadex_import.update(app, [](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
      // Set by hand, because an import started in this fixture fails at once for want of a network
      // and none would still be running at the reopening.
      d.busy = true;
      cx.notify();
    });
  });
  win.click(win.center_of("import-mangadex"));
  win.draw();
  // Opening clears an old error but has to leave this flag alone, or the button would offer a
  // second import beside the running one.
  EXPECT_TRUE(busy());
  const auto* go = node_named(win, "Import follows");
  ASSERT_TRUE(go);
  EXPECT_TRUE(go->properties.disabled);
  const auto go_bounds = win.find("mangadex-import-go");
  ASSERT_TRUE(go_bounds);
  bool spinning = false;
  // The indicator is recognised by the last part of its element id, and its centre has to lie
  // within the button, so one drawn elsewhere in the window doesn't count.
  for (const auto& [id, bounds] : win.window().drawn_elements())
    if (!id.path.empty() &&
        fw::to_string(id.path.back()).find("loading-indicator") != std::string::npos &&
        go_bounds->contains(bounds.center()))
      spinning = true;
  EXPECT_TRUE(spinning) << "the Import button shows no loading indicator";
}

TEST_F(MangaDexDialogTest, OpenMangaDexSettingsOpensTheirPageInTheBrowser) {
  fw::testing::FakeUrlOpener opener;
  // Links now go to the fake, which notes the address, so the test starts no browser.
  f.t.update([&](fw::App& app) { vorl::router::set_url_opener(opener.opener(), app); });
  auto win = section_window();
  win.draw();
  win.click(win.center_of("import-mangadex"));
  win.draw();
  win.click(win.center_of("mangadex-clients"));
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://mangadex.org/settings"});
  EXPECT_TRUE(is_open()) << "the dialog stays for what the user brings back";
}

TEST_F(MangaDexDialogTest, ANewPageStartsWithEmptyFields) {
  f.t.update([&](fw::App& app) {
    vorl::components::update_input_text(page.read(app).mangadex_import.read(app).username, app, "reader");
  });
  // A second page in the same app. If the fields lived in app-wide state rather than with the
  // page, the name typed above would show up again.
  page = f.t.update([&](fw::App& app) { return pages::settings::new_settings_page(f.route(), app); });
  EXPECT_EQ(text_of(&MangaDexImport::username), "");
}

// The end of an import, whether the dialog was left open or closed meanwhile: a failure only
// goes into the dialog; a success closes it, refreshes the views and tells the counts.
TEST_F(MangaDexDialogTest, TheEndOfAnImportTellsFailuresInTheDialogAndSuccessInAToast) {
  struct Case {
    bool open_before;
    std::expected<FollowsImportSummary, std::string> outcome;
    bool open_after;
    std::optional<std::string> error_after;
    bool refreshed;
    std::string_view toast;  // empty: none
  };
  // A failure leaves the dialog open or closed as it was and replaces the error. A success ends
  // with it closed and leaves "earlier" in place; that text goes at the next opening.
  const Case cases[] = {
      {false, std::unexpected(std::string("database operation failed: refused")), false,
       "database operation failed: refused", false, ""},
      {true, std::unexpected(std::string("database operation failed: refused")), true,
       "database operation failed: refused", false, ""},
      // Cancelled during an import that then succeeds: still told, still refreshed.
      {false, FollowsImportSummary{0, 0, 0}, false, "earlier", true, "0 series added."},
      {true, FollowsImportSummary{2, 1, 0}, false, "earlier", true,
       "2 series added, 1 already in the library."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.open_before << " " << c.outcome.has_value());
    const auto probe = unobserved_db_entry();
    // Toasts add up over the cases, so each case is measured against the count before it.
    const std::size_t toasts_before = toasts().size();
    f.t.update([&](fw::App& app) {
      page.read(app).mangadex_import.update(
          app, [&](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
            // The state just before an import ends: busy, with an old error whose text shows
            // whether the outcome replaced it.
            d.busy = true;
            d.error = "earlier";
            d.open.set(c.open_before, app);
            finish_mangadex_import(d, c.outcome, cx);
          });
    });
    EXPECT_FALSE(busy());
    EXPECT_EQ(is_open(), c.open_after);
    EXPECT_EQ(error(), c.error_after);
    // Only a success marks the views stale here, whereas the Mihon import does so after a failure
    // as well.
    EXPECT_EQ(probe->is_invalidated(), c.refreshed);
    const auto shown = toasts();
    if (c.toast.empty()) {
      EXPECT_EQ(shown.size(), toasts_before);
    } else {
      ASSERT_EQ(shown.size(), toasts_before + 1);
      EXPECT_EQ(shown.back().title, "MangaDex follows imported");
      EXPECT_EQ(shown.back().description, c.toast);
      EXPECT_EQ(shown.back().icon, "i-lucide-library-big");
      EXPECT_EQ(shown.back().color, vorl::theme::ColorRole::Success);
    }
  }
}

TEST(MangaDexImportText, TheToastCountsWhatCameOver) {
  struct Case {
    FollowsImportSummary summary;
    std::string_view text;
  };
  // The counts are series added, already present and left out. The first is told even when zero,
  // the other two only when above zero: {12, 3, 1} gives all three parts, {0, 0, 2} the first and
  // last.
  const Case cases[] = {
      {{0, 0, 0}, "0 series added."},
      {{1, 0, 0}, "1 series added."},
      {{12, 3, 1}, "12 series added, 3 already in the library. 1 series left out with adult "
                   "series off."},
      {{0, 0, 2}, "0 series added. 2 series left out with adult series off."},
  };
  for (const auto& c : cases) EXPECT_EQ(follows_import_description(c.summary), c.text);
}

// The source is fixed, so a follow and a library entry made from the same id mean the same series.
// Tests vary only the id, the status and the adult flag.
mangadex::FollowedSeries followed(std::string id, mangadex::FollowStatus status, bool adult = false) {
  mangadex::FollowedSeries s;
  s.manga.id = records::MangaId{std::move(id)};
  s.manga.title = "T";
  s.manga.attribution.source = records::SourceId{"mangadex"};
  s.adult = adult;
  s.status = status;
  return s;
}

TEST(MangaDexFollows, NewSeriesTakeTheirStatusAndPresentOnesStayAsTheyAre) {
  auto db = storage::testing::memory_database();
  records::LibraryEntry dropped;
  dropped.manga = followed("kept", mangadex::FollowStatus::None).manga;
  // Differs from the Reading status that the follow of "kept" brings, so an import that overwrote
  // the entry would show.
  dropped.status = records::LibraryStatus::Dropped;
  dropped.added_at_unix = 5;
  ASSERT_TRUE(storage::add_to_library(db, dropped));
  // An adult series already in the library: with adult series off it is left out unlooked,
  // not counted as present.
  records::LibraryEntry present_adult = dropped;
  present_adult.manga = followed("adult-kept", mangadex::FollowStatus::None).manga;
  ASSERT_TRUE(storage::add_to_library(db, present_adult));
  using mangadex::FollowStatus;
  // "plan" comes twice with different statuses. By the second time it is already in the library,
  // so it counts as present and stays Planned.
  const std::vector<mangadex::FollowedSeries> follows = {
      followed("kept", FollowStatus::Reading),    followed("none", FollowStatus::None),
      followed("plan", FollowStatus::Planned),    followed("adult", FollowStatus::Reading, true),
      followed("plan", FollowStatus::Completed),
      followed("adult-kept", FollowStatus::Reading, true),
  };
  const auto summary = import_followed_series(db, follows, false, 1000);
  ASSERT_TRUE(summary);
  // "none" and the first "plan" are added, "kept" and the second "plan" are present, "adult" and
  // "adult-kept" are left out: 2, 2 and 2, which accounts for all six follows.
  EXPECT_EQ(*summary, (FollowsImportSummary{2, 2, 2}));
  auto status_of = [&](std::string_view id) {
    // A failed look-up and a missing entry both give nullopt here.
    auto e = storage::get_library_entry(db, {records::SourceId{"mangadex"},
                                             records::MangaId{std::string(id)}});
    return e && *e ? std::optional((*e)->status) : std::nullopt;
  };
  EXPECT_EQ(status_of("kept"), records::LibraryStatus::Dropped);
  // A follow without a status of its own goes in as Reading.
  EXPECT_EQ(status_of("none"), records::LibraryStatus::Reading);
  EXPECT_EQ(status_of("plan"), records::LibraryStatus::Planned);
  EXPECT_EQ(status_of("adult"), std::nullopt);
  // With adult series let in, "adult" is the only one still missing; the rest, "adult-kept"
  // included, are already stored and aren't added again.
  EXPECT_EQ(import_followed_series(db, follows, true, 1000)->added, 1u);
  EXPECT_EQ(status_of("adult"), records::LibraryStatus::Reading);
}

TEST(MangaDexFollows, AnotherWriteLandsBetweenTwoStatementsOfTheImport) {
  auto db = storage::testing::memory_database();
  // The trigger notes each library insert in the table the other write uses, and n gives their
  // common order.
  storage::testing::exec(db,
                         "CREATE TABLE written (n INTEGER PRIMARY KEY, what TEXT);"
                         "CREATE TRIGGER note AFTER INSERT ON library "
                         "BEGIN INSERT INTO written (what) VALUES (new.manga_id); END;");
  const std::vector<mangadex::FollowedSeries> follows = {
      followed("s1", mangadex::FollowStatus::None), followed("s2", mangadex::FollowStatus::None)};
  // The first series' look-up goes first, then the other write, then the rest of the import.
  std::expected<FollowsImportSummary, storage::StorageError> summary;
  // The look-up and the insert of a series take the lock separately, so the waiting write gets in
  // after the look-up of s1 and before its insert. With one lock over the whole import, "other"
  // would come last.
  storage::testing::queue_behind_lock(
      db, [&] { summary = import_followed_series(db, follows, true, 1000); },
      [&] { storage::testing::exec(db, "INSERT INTO written (what) VALUES ('other')"); });
  ASSERT_TRUE(summary);
  EXPECT_EQ(storage::testing::rows(db, "SELECT what FROM written ORDER BY n"),
            (std::vector<std::string>{"other", "s1", "s2"}));
}

TEST(MangaDexFollows, ADatabaseFailureKeepsTheSeriesAddedBeforeIt) {
  auto db = storage::testing::memory_database();
  // Lets s1 to s4 through and refuses s5 alone, so the failure falls in the middle of the list.
  storage::testing::exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON library WHEN "
                             "NEW.manga_id = 's5' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  std::vector<mangadex::FollowedSeries> follows;
  for (int i = 1; i <= 10; ++i)
    follows.push_back(followed(fmt::format("s{}", i), mangadex::FollowStatus::None));
  const auto failed = import_followed_series(db, follows, true, 1000);
  ASSERT_FALSE(failed);
  // s1 to s4 stay and nothing after s5 is tried. Carrying on past the failure would leave 9 rows,
  // and undoing the whole import would leave 0.
  EXPECT_EQ(storage::testing::rows(db, "SELECT COUNT(*) FROM library"),
            std::vector<std::string>{"4"});
}

}  // namespace
}  // namespace velpra::ui::import
