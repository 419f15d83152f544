/*
 * Drives a real Settings entity on a routed test page and checks its device-name, list-server and
 * Cubari behaviour through the text fields, the database rows, the log and the toasts. A test
 * opens the page, types into a field's InputState and then runs the action under test directly,
 * without clicking a button. The page and the checks share the app and database held by the
 * fixture `f`, so whatever the page reads while it is being made has to be stored before open().
 * The rename helper settles background work before it returns; the connect calls do not, so their
 * checks see what the action did on the spot.
 */
#include "app/pages/settings/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "app/pages/testing/routed_page_fixture.h"
#include "app/services/cubari_sync.h"
#include "app/services/list_server_connect.h"
#include "app/settings/persisted.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "base/url/url.h"
#include "src/storage/devices.h"
#include "src/storage/downloads.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/input/edit.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::pages::settings {
namespace {

using PageFixture = ui::testing::RoutedPageFixture;
using vorl::components::InputState;

// The default name the page is expected to show, worked out through the storage function so that
// the tests hold on any machine. The extra byte leaves room for the terminator after a name of
// HOST_NAME_MAX characters; if gethostname fails, the name is derived from an empty string.
std::string host_device_name() {
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  if (gethostname(buffer.data(), buffer.size()) != 0) return storage::derived_device_name({});
  // POSIX does not promise a terminator when the name is cut short, and the string_view below
  // measures up to the first NUL.
  buffer.back() = '\0';
  return storage::derived_device_name(std::string_view(buffer.data()));
}

// The list-server sync as a stand-in: what each connect handed it.
struct RecordingConnector final : services::ListServerConnector {
  // Appends one address and token pair per call, so the vector shows both how many connects were
  // made and in what order.
  void connect(std::string address, std::string token, fw::App&) override {
    handed.emplace_back(std::move(address), std::move(token));
  }
  std::vector<std::pair<std::string, std::string>> handed;
};

class SettingsTest : public ::testing::Test {
 protected:
  // Does not settle, so a test can look at the fields before the page's background work has run.
  fw::Entity<Settings> open() {
    return f.t.update([&](fw::App& app) { return new_settings_page(f.route(), app); });
  }
  const Settings& page(const fw::Entity<Settings>& settings) { return settings.read(f.t.app()); }
  std::string text_of(const fw::Entity<InputState>& input) { return *input.read(f.t.app()).text; }
  // Types `text` over the field's text, as editing does (with its undo entry).
  void type(const fw::Entity<InputState>& input, std::string_view text) {
    input.update(f.t.app(), [&](InputState& state, fw::Context<InputState>& cx) {
      // The range covers all of the old text, so a second call replaces the first: " sec" followed
      // by " secret " leaves " secret ", not the two joined.
      vorl::components::replace_input_text(state, window.window(), cx, {0, state.text->size()},
                                           text, vorl::components::EditKind::Insert);
    });
  }
  // Settles after the action, so the database write and what follows from it are done when the
  // checks run.
  void rename(const fw::Entity<Settings>& settings) {
    settings.update(f.t.app(),
                    [](Settings& s, fw::Context<Settings>& cx) { rename_device_action(s, cx); });
    f.settle();
  }
  // Returns rows instead of one value: an empty vector means that no name is stored, which differs
  // from a stored empty string.
  std::vector<std::string> stored_name() {
    return storage::testing::rows(*f.db, "SELECT value FROM local_meta WHERE key = 'device-name'");
  }

  PageFixture f;
  // Built from `f.t`, and members are constructed in the order they are declared, so this has to
  // stay below `f`.
  fw::testing::TestWindow window{
      f.t, {200, 100}, [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); }};
};

TEST_F(SettingsTest, InputsStartFromTheStoredSettingsAndTheHostName) {
  f.t.update([](fw::App& app) {
    ui::settings::persisted_cubari_address(app).set("me@5apps.example", app);
    ui::settings::persisted_tamsel_prefs(app).set(velpra::settings::TamselPrefs{"list.example.org"},
                                                  app);
  });
  auto settings = open();
  // Filled in as the page is made, before any background work runs.
  const Settings& state = page(settings);
  // `input` points at entities inside the page's state, so `settings` has to outlive the loop. The
  // placeholder doubles as the name of the case when a text differs.
  struct Case {
    const fw::Entity<InputState>* input;
    std::string_view placeholder;
    std::string text;
  };
  const Case cases[] = {
      {&state.address_input, "you@5apps.com", "me@5apps.example"},
      {&state.tamsel_address_input, "tamsel.example.com", "list.example.org"},
      {&state.tamsel_token_input, "API token", ""},
      {&state.device_name_input, "This device", host_device_name()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(*c.input->read(f.t.app()).placeholder, c.placeholder);
    EXPECT_EQ(text_of(*c.input), c.text) << c.placeholder;
  }
  f.settle();
  // Checks only that the query has a result once the work has settled, not what is in it.
  EXPECT_TRUE(state.downloads_query->peek_data(f.t.app()));
}

TEST_F(SettingsTest, AnUnreadableDeviceNameLeavesTheFieldEmptyAndQuietlyOpensThePage) {
  // Makes the name lookup fail while the page is being made. The field then stays empty; the host
  // name is for a table that can be read but holds no name.
  storage::testing::exec(*f.db, "DROP TABLE local_meta");
  vorl::testing::LogCapture log;
  auto settings = open();
  EXPECT_EQ(text_of(page(settings).device_name_input), "");
  EXPECT_EQ(*page(settings).device_name_input.read(f.t.app()).placeholder, "This device");
  // The streamed part is evaluated only when the expectation fails, and then there is a record, so
  // front() never meets an empty list.
  EXPECT_TRUE(log.records().empty()) << log.records().front().message;
}

TEST_F(SettingsTest, ARenameStoresTheTrimmedNameAndBlanksBringBackTheHostName) {
  auto settings = open();
  std::vector<std::string> told;
  f.record_sync(told);
  struct Case {
    std::string_view typed;
    std::vector<std::string> stored;
    std::string shown;
  };
  // The cases share one page and one database, so their order counts. The blank case has to find
  // "Desk" stored to show that the row goes away, and "Laptop" shows that a name can be stored
  // again afterwards.
  const Case cases[] = {
      {"  Desk\t", {"Desk"}, "Desk"},
      {" \t  ", {}, host_device_name()},
      {"Laptop", {"Laptop"}, "Laptop"},
  };
  for (const auto& c : cases) {
    type(page(settings).device_name_input, c.typed);
    rename(settings);
    EXPECT_EQ(stored_name(), c.stored) << c.typed;
    EXPECT_EQ(text_of(page(settings).device_name_input), c.shown) << c.typed;
  }
  EXPECT_TRUE(told.empty()) << "the list-server sync is not told; the Cubari one is asked directly";
}

// A pass that succeeds at once with nothing to report. The counting is left to the plain lambda
// that calls it, so the coroutine frame holds no reference to that lambda's captures.
fw::Task<services::CubariRunResult> synced_run() {
  co_return services::SyncOutcome{0, 0, velpra::sync::SyncCounts{}};
}

// A new name starts a Cubari run at once, without the 15 s wait of a change notice.
TEST_F(SettingsTest, ARenameStartsACubariRunAtOnce) {
  int runs = 0;
  f.t.update([&](fw::App& app) {
    services::CubariSyncBackEnd back_end;
    // The outer call only hands out the pass function; the count goes up in the inner one, when a
    // pass is really started.
    back_end.passes = [&runs](fw::App&) -> std::expected<services::CubariPasses, std::string> {
      return [&runs](services::CubariLink, bool) {
        ++runs;
        return synced_run();
      };
    };
    back_end.steps = [](fw::App&) -> std::expected<ui::sync::CubariSteps, std::string> {
      return std::unexpected(std::string("no sign-in in these tests"));
    };
    back_end.now = [] { return std::int64_t{1'700'000'000}; };
    services::install_cubari_sync(app, false, std::move(back_end));
    // Plants the link that a sign-in would otherwise provide. It has to follow the install, which
    // sets up the global sync being updated here.
    services::global_cubari_sync(app)->update(
        app, [](services::CubariSync& sync, fw::Context<services::CubariSync>&) {
          sync.link = services::CubariLink{"alice@storage.example.com",
                                           *url::parse("https://storage.example.com/alice"),
                                           *url::parse("https://storage.example.com/oauth"), "t1"};
        });
  });
  auto settings = open();
  f.settle();
  // Opening the page must not start a run by itself, or the count of 1 below could not be put down
  // to the rename.
  ASSERT_EQ(runs, 0);
  type(page(settings).device_name_input, "Desk");
  rename(settings);
  EXPECT_EQ(runs, 1);
  // The count rises when a pass starts; `last` is set once its result has been taken in, so this
  // waits for the second half of the run.
  EXPECT_TRUE(f.t.run_until([&] {
    return f.t
        .update([](fw::App& app) { return services::cubari_sync_state(app).get_untracked(app); })
        .last.has_value();
  })) << "the run ends with its report";
}

TEST_F(SettingsTest, ARenameMakesTheDbQueriesStale) {
  auto settings = open();
  // Lets the query cache an empty list first, so that the size of 1 at the end can come only from
  // a reload.
  f.settle();
  ASSERT_TRUE(page(settings).downloads_query->peek_data(f.t.app())->empty());
  // Written behind the cache's back: only the rename's invalidation brings it to the page.
  records::DownloadRecord record;
  record.source_id = records::SourceId{"md"};
  record.manga_id = records::MangaId{"m"};
  record.chapter_id = records::ChapterId{"c1"};
  ASSERT_TRUE(storage::save_download_record(*f.db, record));
  type(page(settings).device_name_input, "Desk");
  rename(settings);
  EXPECT_EQ(page(settings).downloads_query->peek_data(f.t.app())->size(), 1u);
}

TEST_F(SettingsTest, AFailedRenameIsLoggedToldAndKeepsWhatWasTyped) {
  auto settings = open();
  std::vector<std::string> told;
  f.record_sync(told);
  // Created after the page has loaded, and limited to inserts of the device-name key, so only the
  // rename runs into it. The word "refused" comes back as the SQLite error text and is looked for
  // in both the log and the toast.
  storage::testing::exec(*f.db,
                         "CREATE TRIGGER no_renames BEFORE INSERT ON local_meta "
                         "WHEN NEW.key = 'device-name' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  vorl::testing::LogCapture log;
  type(page(settings).device_name_input, " Desk ");
  rename(settings);
  // A failed rename does not rewrite the field, so even the spaces around the name stay.
  EXPECT_EQ(text_of(page(settings).device_name_input), " Desk ");
  EXPECT_TRUE(told.empty());
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, fw::log::Level::Warn);
  EXPECT_TRUE(records[0].message.starts_with("could not rename the device error="))
      << records[0].message;
  EXPECT_NE(records[0].message.find("refused"), std::string::npos) << records[0].message;
  // The user is told too, with the same reason.
  const auto toasts = f.t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  ASSERT_EQ(toasts.size(), 1u);
  // Both are dereferenced below, so the test has to stop here if either is missing.
  ASSERT_TRUE(toasts[0].title && toasts[0].description);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title), "Could not rename the device");
  EXPECT_NE(vorl::components::toast_plain_text(*toasts[0].description).find("refused"),
            std::string::npos);
  EXPECT_EQ(toasts[0].color, vorl::theme::ColorRole::Error);
}

TEST_F(SettingsTest, ConnectHandsTheTokenAsTypedAndLeavesNoTraceOfIt) {
  auto connector = std::make_shared<RecordingConnector>();
  f.t.update([&](fw::App& app) { services::set_list_server_connector(app, connector); });
  auto settings = open();
  const auto connect = [&] {
    settings.update(f.t.app(),
                    [](Settings& s, fw::Context<Settings>& cx) { connect_tamsel_action(s, cx); });
  };
  type(page(settings).tamsel_address_input, "  list.example.org ");
  connect();
  // Typed in two goes, so that the undo history holds a piece of it.
  type(page(settings).tamsel_token_input, " sec");
  type(page(settings).tamsel_token_input, " secret ");
  // Shows that there is a history to clear; without it the empty stacks below would prove nothing.
  ASSERT_FALSE(page(settings).tamsel_token_input.read(f.t.app()).undo_stack.empty());
  connect();
  using Handed = std::vector<std::pair<std::string, std::string>>;
  // The address is handed over trimmed, the token with its spaces. The first connect, made with an
  // empty token field, is passed on as well.
  EXPECT_EQ(connector->handed,
            (Handed{{"list.example.org", ""}, {"list.example.org", " secret "}}));
  EXPECT_EQ(text_of(page(settings).tamsel_address_input), "  list.example.org ");
  const InputState& token = page(settings).tamsel_token_input.read(f.t.app());
  EXPECT_EQ(*token.text, "");
  EXPECT_TRUE(token.undo_stack.empty());
  EXPECT_TRUE(token.redo_stack.empty());
  page(settings).tamsel_token_input.update(
      f.t.app(), [&](InputState& state, fw::Context<InputState>& cx) {
        vorl::components::undo_edit(state, window.window(), cx);
      });
  EXPECT_EQ(text_of(page(settings).tamsel_token_input), "") << "undo must not bring the token back";
}

// A connect the sync refuses (no address given) still takes the token out of the field.
TEST_F(SettingsTest, AConnectThatFailsStillClearsTheToken) {
  auto settings = open();
  vorl::testing::LogCapture log;
  type(page(settings).tamsel_token_input, "secret");
  settings.update(f.t.app(),
                  [](Settings& s, fw::Context<Settings>& cx) { connect_tamsel_action(s, cx); });
  EXPECT_EQ(text_of(page(settings).tamsel_token_input), "");
  ASSERT_EQ(log.records().size(), 1u);
  // An exact match, which also shows that the typed token is not part of the message.
  EXPECT_EQ(log.records()[0].message,
            "Tamsel sync failed error=enter the address of your Tamsel, like "
            "https://tamsel.example.com");
}

}  // namespace
}  // namespace velpra::ui::pages::settings
