/*
 * Drives the settings page on a test app: it builds the page, draws all of it or one section into
 * a test window, and checks element bounds, the accessibility tree, toasts, stored settings and
 * files. The base fixture makes the page with new_settings_page and holds it in `page`; windows
 * look that handle up again at each draw, so a test that assigns `page` changes what an open
 * window shows and closes the old page. Derived fixtures replace what an action needs: a scripted
 * file browser, a fake file chooser, served images with a gated downloads manager, or sync
 * statuses set by hand. Background work is brought forward by settling, advancing the clock or
 * polling, so checks on its results come after one of these.
 */
#include <asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/appearance/look_service.h"
#include "app/backup/backup_tasks.h"
#include "app/data/observed_queries.h"
#include "app/pages/settings/actions.h"
#include "app/pages/settings/download_folder.h"
#include "app/pages/settings/settings.h"
#include "app/pages/settings/texts.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/reader/shortcuts.h"
#include "app/services/cubari_sync.h"
#include "app/services/tamsel_sync.h"
#include "app/services/testing/served_images.h"
#include "app/settings/persisted.h"
#include "framework/accessibility/accessibility.h"
#include "framework/async/channel.h"
#include "framework/element/div.h"
#include "framework/testing/fake_file_chooser.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/testing/fake_url_opener.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "src/downloads/downloads_manager.h"
#include "src/records/time.h"
#include "src/storage/downloads.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {

using PageFixture = ui::testing::RoutedPageFixture;

// Where a primitive starts, to tell which section painted it.
fw::Point primitive_origin(const fw::Primitive& p) {
  // The three ways to find a starting point: a path has it worked out from its geometry, a line
  // carries its own origin, and the rest are read through `bounds`. The last branch is a
  // catch-all, so a new primitive kind without a `bounds` member stops this from compiling instead
  // of being left out in silence.
  return std::visit(
      [](const auto& k) -> fw::Point {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, fw::PaintPath>) {
          return fw::path_bounds(k.path).origin;
        } else if constexpr (std::is_same_v<K, fw::PaintLine>) {
          return k.origin;
        } else {
          return k.bounds.origin;
        }
      },
      p.kind);
}

// What a window painted inside `bounds`, without the hitbox numbers of hover looks (each window
// counts its own).
std::vector<fw::Primitive> painted_in(const fw::Window& window, const fw::Bounds& bounds) {
  std::vector<fw::Primitive> out;
  for (const auto& p : window.scene().primitives) {
    // Only the starting point counts. A primitive that begins inside `bounds` and reaches past the
    // edge is kept whole, and one that begins outside but overlaps is left out, so two
    // neighbouring sections do not claim the same primitive.
    if (!bounds.contains(primitive_origin(p))) continue;
    out.push_back(p);
    // Walks the chain of hover looks through a pointer to the link itself, so that each link can
    // be replaced. The looks are const and shared with the window's scene, so each is copied, its
    // hitbox set to 0, and the copy linked in before stepping to its `outer`. A chain with
    // hitboxes 12 and 7 becomes two copies that both hold 0, while the scene keeps 12 and 7.
    std::shared_ptr<const fw::HoverVariant>* hover = &out.back().hover;
    while (*hover) {
      auto copy = std::make_shared<fw::HoverVariant>(**hover);
      copy->hitbox = 0;
      *hover = copy;
      hover = &copy->outer;
    }
  }
  return out;
}

TEST(SettingsTexts, AgesAreMinutesOrHours) {
  // Each limit is tested on both sides: 59 s is still "just now" and 60 s is a minute, 3599 s is
  // 59 min and 3600 s an hour. Hours are the largest unit, so two days read 172,800 / 3600 = 48 h.
  // A time in the future counts as just now. For INT64_MIN the true difference does not fit in 64
  // bits; the expected figure is INT64_MAX / 3600, so the age must stop at the maximum and not
  // wrap round.
  constexpr std::int64_t now = 1'000'000;
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {now - 59, "just now"},
      {now - 60, "1 min ago"},
      {now - 3599, "59 min ago"},
      {now - 3600, "1 h ago"},
      {now - 2 * 86'400, "48 h ago"},
      {now + 3600, "just now"},
      {INT64_MIN, "2562047788015215 h ago"},
  };
  for (const auto& [stored, text] : cases) EXPECT_EQ(format_settings_age(stored, now), text);
}

TEST(SettingsTexts, ByteSizesTakeTheLargestUnitUpToTerabytes) {
  // Units step by 1024 and the limit belongs to the larger one: 1023 stays in bytes, 1024 becomes
  // 1.0 KB. Bytes are written without a decimal, larger units with one. 3,145,728 is 3 x 1024 x
  // 1024, hence 3.0 MB. The last value is 2^50 bytes, which stays 1024.0 TB because no unit
  // follows.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1'048'576, "1.0 MB"},
      {3'145'728, "3.0 MB"},
      {1024ULL << 40, "1024.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_byte_size(bytes), text);
  EXPECT_EQ(library_counts_text(12, 340), "12 series in the library, 340 chapters read.");
  EXPECT_EQ(library_counts_text(1, 1), "1 series in the library, 1 chapters read.")
      << "the counts' words do not change with the numbers";
}

TEST(SettingsSections, OnlyTheShellWordsChangeWithTheResponsiveLayout) {
  for (std::size_t i = 0; i < kSectionCount; ++i) {
    const SectionText desktop = settings_section_text(i, false);
    const SectionText responsive = settings_section_text(i, true);
    // The comparison below works both ways: these four sections must change their description with
    // the layout, and the other nine must not. A section whose words start to depend on the layout
    // has to be added here.
    const bool varies = i == section::kAppearance || i == section::kPrivacy ||
                        i == section::kStorage || i == section::kReaderKeys;
    EXPECT_EQ(desktop.description != responsive.description, varies) << i;
  }
  EXPECT_EQ(settings_section_text(section::kReaderKeys, false).title, "Reader shortcuts");
  EXPECT_EQ(settings_section_text(section::kReaderKeys, true).title, "Reader gestures");
  // Index 99 lies past the thirteen sections and is answered with the last one, the reader keys,
  // so the title is the same as for index 12.
  EXPECT_EQ(settings_section_text(99, false).title, "Reader shortcuts");
  EXPECT_EQ(settings_section_text(section::kStorage, true).description,
            "What Velpra keeps on this device.");
}

class SettingsPageTest : public ::testing::Test {
 protected:
  // By the time this body runs the page has been made, and making it set background work going,
  // such as listing the backups folder. Settling here gives each test a page at rest; settling
  // again in the destructor lets late work end while the app and the page still exist.
  SettingsPageTest() { f.settle(); }
  ~SettingsPageTest() override { f.settle(); }

  // Draws one section with the given measurement in its own window.
  fw::testing::TestWindow section_window(std::size_t index, bool measured, float width) {
    // `width` is handed to the section as its measured width and has nothing to do with the
    // window, which stays 1300 by 1600. The closure captures the fixture and not the page, so each
    // draw uses whatever `page` holds then; tests can open the window first and assign a new page
    // afterwards.
    return fw::testing::TestWindow(
        f.t, {1300, 1600}, [this, index, measured, width](fw::Window& window, fw::App& app) {
          return page.update(app, [&](Settings& s, fw::Context<Settings>& cx) {
            return render_settings_section(s, index, measured, width, window, cx);
          });
        });
  }
  // Every section built at once, as for a screen reader, and settled.
  void build_every_section(fw::testing::TestWindow& win) {
    win.window().set_accessibility_active(true);
    // Drawing can set work going whose outcome the next frame shows, so settling and drawing
    // alternate for three rounds before a test looks at the window.
    for (int i = 0; i < 3; ++i) {
      f.settle();
      win.draw();
    }
  }
  std::optional<fw::accessibility::Toggle> checked(fw::testing::TestWindow& win,
                                                    std::string_view name) {
    // Takes the first node with this name that has a checked state, passing over labels that share
    // the name. No such node gives nullopt, which equals neither toggle value, so a comparison
    // with the result fails when the switch is not drawn.
    for (const auto& node : win.window().accessibility_tree().nodes)
      if (node.name == name && node.properties.checked) return node.properties.checked;
    return std::nullopt;
  }
  // A toast reduced to plain values, so that a test can compare whole lists of them with one
  // equality. The colour defaults to Primary: an expected toast written with three strings also
  // demands that colour, and a warning or an error has to name its own. PrintTo is what googletest
  // uses to show a toast in a failed comparison.
  struct ShownToast {
    std::string title, description, icon;
    vorl::theme::ColorRole color = vorl::theme::ColorRole::Primary;
    friend bool operator==(const ShownToast&, const ShownToast&) = default;
    friend void PrintTo(const ShownToast& t, std::ostream* os) {
      *os << '"' << t.title << "\" / \"" << t.description << "\" " << t.icon << " colour "
          << static_cast<int>(t.color);
    }
  };
  std::vector<ShownToast> shown_toasts() {
    // Reads the toast store without subscribing to it. A title, description or icon that is not
    // set becomes an empty string, so an expected "" stands for no text as well as for empty text.
    // The order is the store's, which the tests take as oldest first when they look at back().
    std::vector<ShownToast> out;
    for (const auto& toast : f.t.update([](fw::App& app) {
                                  return vorl::components::toast_store(app).get_untracked(app);
                                })
                                 .toasts)
      out.push_back(
          {toast.title ? vorl::components::toast_plain_text(*toast.title) : "",
           toast.description ? vorl::components::toast_plain_text(*toast.description) : "",
           toast.icon.value_or(""), toast.color});
    return out;
  }
  // Looks the page up again on each call. The polling lambdas depend on that, because the fields
  // change between polls and `page` itself may have been assigned in the meantime.
  const Settings& shown() { return page.read(f.t.app()); }
  std::vector<std::string> toast_titles() {
    // Unlike shown_toasts, this leaves out a toast that has no title, so the two lists need not
    // have the same length.
    std::vector<std::string> titles;
    for (const auto& toast :
         f.t.update([](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app); })
             .toasts)
      if (toast.title) titles.push_back(vorl::components::toast_plain_text(*toast.title));
    return titles;
  }

  // The order of these two members matters: the initialiser of `page` runs on the app inside `f`,
  // so `f` has to come first. Destruction goes the other way, and the handle is released while the
  // app is still there.
  PageFixture f;
  fw::Entity<Settings> page = f.t.update([&](fw::App& app) {
    return new_settings_page(f.route(), app);
  });
};

TEST_F(SettingsPageTest, TheFrameIsARowFromNineHundredPixels) {
  struct Case {
    bool measured;
    float width;
    bool row;
  };
  // The limit is inclusive: 900 gives a row and 899.9 a column. The third case passes a generous
  // 1200 but says that it was not measured, and it must still be a column, because an unmeasured
  // width does not count.
  for (const Case c : {Case{true, 900.0f, true}, Case{true, 899.9f, false},
                       Case{false, 1200.0f, false}}) {
    auto win = section_window(section::kContent, c.measured, c.width);
    win.draw();
    const auto header = win.find("settings-section-2-header");
    const auto frame = win.find("settings-section-2");
    const auto body = win.find("settings-section-2-body");
    ASSERT_TRUE(header && frame && body);
    if (c.row) {
      // A row has a header column of 320 px, a gap of 40 px and both tops on one level. In a
      // column the header takes the whole width of the frame and the body starts 16 px below it.
      EXPECT_FLOAT_EQ(header->size.width, 320.0f);
      EXPECT_FLOAT_EQ(body->origin.x - (header->origin.x + header->size.width), 40.0f);
      EXPECT_FLOAT_EQ(body->origin.y, header->origin.y);
    } else {
      EXPECT_FLOAT_EQ(header->size.width, frame->size.width);
      EXPECT_FLOAT_EQ(body->origin.y - (header->origin.y + header->size.height), 16.0f);
    }
  }
  // 1300 is measured width beyond the frame's limit, so the frame has to stop at 1280 instead of
  // filling what it is offered.
  auto wide = section_window(section::kContent, true, 1300);
  wide.draw();
  EXPECT_LE(wide.find("settings-section-2")->size.width, 1280.0f);

  // The header: a semibold title, then the small muted description a quarter rem below it.
  const fw::PaintText* title = nullptr;
  const fw::PaintText* description = nullptr;
  // The two pointers point into the window's scene, so they hold only until that window draws
  // again. No draw may be put between this loop and the checks that use them.
  for (const auto& p : wide.window().scene().primitives) {
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) {
      if (text->text == "Content") title = text;
      if (text->text == "What Explore and links may open.") description = text;
    }
  }
  ASSERT_TRUE(title && description);
  EXPECT_EQ(title->style.font_weight, 600);
  EXPECT_FLOAT_EQ(description->font_size, 14.0f);
  EXPECT_FLOAT_EQ(description->line_height, 20.0f);
  EXPECT_EQ(description->style.color, vorl::theme::current_resolved_theme(f.t.app()).text_muted);
  EXPECT_FLOAT_EQ(description->bounds.origin.y -
                      (title->bounds.origin.y + title->bounds.size.height),
                  4.0f);
}

TEST_F(SettingsPageTest, TheAppearancePanelTakesTwoFontColumnsWhenNarrow) {
  // Tells the layouts apart by one question: is the third font option lower than the first? If so,
  // two options fit in a row. If not, the answer is given as 4, although the positions compared
  // show only that at least three options share the first row.
  auto columns_of = [&](bool measured, float width) {
    auto win = section_window(section::kAppearance, measured, width);
    win.draw();
    const auto first = win.find("settings-theme-font-Titillium Web");
    const auto third = win.find("settings-theme-font-Outfit");
    EXPECT_TRUE(first && third);
    // With two columns the third option starts a new row.
    return third->origin.y > first->origin.y ? 2 : 4;
  };
  // The limit is 560, inclusive. Without a measured width the panel takes the wide layout, the
  // opposite of the section's frame, which falls back to its narrow form, so the two rules must
  // not be merged.
  EXPECT_EQ(columns_of(true, 559), 2);
  EXPECT_EQ(columns_of(true, 560), 4);
  EXPECT_EQ(columns_of(false, 0), 4);
}

TEST_F(SettingsPageTest, LibraryFoldersListUnderTheirButtonsOneRemApart) {
  auto win = section_window(section::kLibraryFolders, true, 1000);
  win.window().set_accessibility_active(true);
  win.draw();
  const auto buttons = win.find("library-folder-add");
  const auto empty = win.find("library-folders-empty");
  ASSERT_TRUE(buttons && empty);
  EXPECT_FLOAT_EQ(empty->origin.y - (buttons->origin.y + buttons->size.height), 16.0f);
  // The small secondary line: 0.75 rem in the muted colour.
  bool small_muted = false;
  for (const auto& p : win.window().scene().primitives) {
    const auto* text = std::get_if<fw::PaintText>(&p.kind);
    if (text != nullptr && text->text == "No library folders yet.")
      small_muted = text->font_size == 12 &&
                    text->style.color == vorl::theme::current_resolved_theme(f.t.app()).text_muted;
  }
  EXPECT_TRUE(small_muted);

  // The rows are drawn from the stored list, so the test makes neither folder on disk. Two entries
  // are needed to check the gap between rows. The first row must start exactly where the empty
  // message stood, 16 px below the buttons, with the message gone.
  f.t.update([](fw::App& app) {
    ui::settings::persisted_library_folders(app).set({"/srv/comics", "/srv/manga"}, app);
  });
  win.refresh();
  const auto first = win.find(fw::ElementId("library-folder-row", 0));
  const auto second = win.find(fw::ElementId("library-folder-row", 1));
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(win.find("library-folders-empty"));
  EXPECT_FLOAT_EQ(first->origin.y - (buttons->origin.y + buttons->size.height), 16.0f);
  EXPECT_FLOAT_EQ(second->origin.y - (first->origin.y + first->size.height), 16.0f);
}

TEST_F(SettingsPageTest, TheSwitchesFollowTheirSettingsBothWays) {
  auto win = section_window(section::kPrivacy, true, 1000);
  win.draw();
  EXPECT_EQ(checked(win, "Incognito"), fw::accessibility::Toggle::False);
  // Another place (the sidebar) turns it on: the switch shows it in the next frame.
  f.t.update([](fw::App& app) { ui::settings::incognito_setting(app).set(true, app); });
  win.draw();
  EXPECT_EQ(checked(win, "Incognito"), fw::accessibility::Toggle::True);

  auto content = section_window(section::kContent, true, 1000);
  content.draw();
  // The other direction: the control is clicked, and the stored setting is read back before the
  // switch is looked at, which shows that the click wrote the setting and did not only change the
  // drawing.
  content.click(content.center_of("adult-content"));
  content.draw();
  EXPECT_TRUE(f.t.update([](fw::App& app) {
    return ui::settings::persisted_adult_content(app).get_untracked(app);
  }));
  EXPECT_EQ(checked(content, "Show adult series"), fw::accessibility::Toggle::True);
}

TEST_F(SettingsPageTest, TheReaderSectionEditsTheDefaultReaderSettings) {
  auto win = section_window(section::kReader, true, 1000);
  win.draw();
  EXPECT_FALSE(win.find("reader-make-default")) << "no footer comparing with the defaults";
  // One click has to turn trimming on in the default reader settings, so the test also relies on
  // it being off to begin with.
  win.click(win.center_of("reader-trim"));
  EXPECT_TRUE(f.t.update([](fw::App& app) {
    return ui::settings::reader_settings_setting(app).get_untracked(app).trim_margins;
  }));
}

TEST_F(SettingsPageTest, WithoutNetworkingTheImageCacheIsUnavailableAndClearDoesNothing) {
  // The fixture's services have no network side, and its first settle has already let the
  // measurement end, so the page holds the Failed state with the reason from those services. The
  // click that follows must leave no busy flag and no toast behind.
  const Settings& s = page.read(f.t.app());
  EXPECT_EQ(s.image_cache_size.kind, ImageCacheSize::Kind::Failed);
  EXPECT_EQ(s.image_cache_size.error, "no network in these tests");
  auto win = section_window(section::kStorage, true, 1000);
  win.draw();
  win.click(win.center_of("clear-cache"));
  f.settle();
  EXPECT_FALSE(page.read(f.t.app()).clearing_cache);
  EXPECT_TRUE(toast_titles().empty());
}

TEST_F(SettingsPageTest, TheBackupSwitchKeepsTheLastBackupTime) {
  // The 5 is only a mark that differs from the value of a device without a backup. The switch
  // changes one field of a stored pair, so it has to write back the rest as it found it; storing
  // fresh preferences would lose the time and fail here.
  f.t.update([](fw::App& app) {
    ui::settings::persisted_backup_prefs(app).set({.automatic = true, .last_at = 5}, app);
  });
  auto win = section_window(section::kBackup, true, 1000);
  win.draw();
  win.click(win.center_of("backup-automatic"));
  const auto prefs = f.t.update(
      [](fw::App& app) { return ui::settings::persisted_backup_prefs(app).get_untracked(app); });
  EXPECT_FALSE(prefs.automatic);
  EXPECT_EQ(prefs.last_at, 5);
}

TEST_F(SettingsPageTest, EventsAfterThePageClosedAreDropped) {
  const auto weak = page.downgrade();
  // Assigning the handle releases the first page, since the fixture held it. The new page is alive
  // when the action runs, so the test also shows that a weak handle stays with its own page and
  // does not move on to the page that replaced it.
  page = f.t.update([&](fw::App& app) { return new_settings_page(f.route(), app); });
  f.settle();
  bool ran = false;
  f.t.update([&](fw::App& app) {
    on_settings_page(weak, app, [&](Settings&, fw::Context<Settings>&) { ran = true; });
  });
  EXPECT_FALSE(ran);
}

TEST_F(SettingsPageTest, AFolderThatFailsItsCheckIsNotStored) {
  // Two kinds of refusal: the first is a relative path, which depends on the directory the program
  // was started in, and the second is a full path where no files can be made, not even by root.
  // Both end in a toast with the same title, and the stored folder must still be empty afterwards,
  // which means the default.
  const std::pair<std::string, std::string> refused[] = {
      {"downloads", "Choose a full path."},
      {"/proc", "Velpra can't write there: "},
  };
  for (const auto& [folder, reason] : refused) {
    f.t.update([&](fw::App& app) { validate_folder_path(std::filesystem::path(folder), app); });
    EXPECT_EQ(toast_titles().back(), "That folder can't hold downloads");
  }
  EXPECT_EQ(f.t.update([](fw::App& app) {
              return ui::settings::persisted_download_prefs(app).get_untracked(app).folder;
            }),
            "");
  f.t.update([&](fw::App& app) { validate_folder_path(f.folder.path(), app); });
  EXPECT_EQ(f.t.update([](fw::App& app) {
              return ui::settings::persisted_download_prefs(app).get_untracked(app).folder;
            }),
            f.folder.path().string());

  // A name that is not UTF-8 is stored as text, its bad byte replaced, so the settings file
  // still reads at the next start.
  const std::filesystem::path odd = f.folder.path() / "caf\xE9";
  // The byte E9 alone is not valid UTF-8, though Linux allows it in a file name. The stored text
  // must hold the replacement character in its place, which is the three bytes EF BF BD in UTF-8,
  // since JSON text has to be valid Unicode.
  std::filesystem::create_directory(odd);
  f.t.update([&](fw::App& app) { validate_folder_path(odd, app); });
  // The preferences do not reach the disk at the moment they are set. Moving the test clock on by
  // 250 ms lets the write happen; without it the file read below might not hold the new folder
  // yet.
  f.t.advance_clock(std::chrono::milliseconds(250));
  std::ifstream in(f.folder.path() / "settings" / "download-prefs.json");
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto stored = velpra::settings::parse_download_prefs(file);
  ASSERT_TRUE(stored) << file;
  EXPECT_EQ(stored->folder, (f.folder.path() / "caf\xEF\xBF\xBD").string());
}

TEST_F(SettingsPageTest, OpenFolderMakesTheMissingFolderFirstAndOpensNothingWhenItCannot) {
  fw::testing::FakeUrlOpener opener;
  f.t.update([&](fw::App& app) { vorl::router::set_url_opener(opener.opener(), app); });
  // Two levels are missing, `new` and `chapters`, so opening has to create the parents as well and
  // not just the last folder.
  const auto missing = f.folder.path() / "new" / "chapters";
  f.t.update([&](fw::App& app) { open_download_folder(missing.string(), app); });
  EXPECT_TRUE(std::filesystem::is_directory(missing));
  ASSERT_EQ(opener.opened().size(), 1u);
  // Only the two ends of the URL are checked: the scheme and the last two folders. What lies
  // between is the path of the test's temporary folder, which differs from run to run.
  EXPECT_TRUE(opener.opened()[0].starts_with("file://")) << opener.opened()[0];
  EXPECT_TRUE(opener.opened()[0].ends_with("/new/chapters")) << opener.opened()[0];

  // Under a plain file no folder can be made: nothing opens, and the user is told.
  std::ofstream(f.folder.path() / "plain") << "x";
  f.t.update([&](fw::App& app) {
    open_download_folder((f.folder.path() / "plain" / "chapters").string(), app);
  });
  EXPECT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"Couldn't open the download folder"});
}

TEST_F(SettingsPageTest, TheNotifySelectMapsPositionsToTheStoredWords) {
  using velpra::settings::NotifyFor;
  // The select works in positions and the settings in words, so both directions are checked. The
  // positions end at 3, the place of Off; 4 is the first one outside and gives no value, so a
  // position out of range cannot end up as a stored setting.
  EXPECT_EQ(notify_for_position(NotifyFor::All), 0U);
  EXPECT_EQ(notify_for_position(NotifyFor::Off), 3U);
  EXPECT_EQ(notify_for_at(1), NotifyFor::Favorites);
  EXPECT_EQ(notify_for_at(4), std::nullopt);
}

TEST_F(SettingsPageTest, TheRouteDrawsThePageUnderItsNavbar) {
  fw::testing::TestWindow win(f.t, {1180, 760}, [this](fw::Window&, fw::App&) {
    return fw::AnyView(page).into_element();
  });
  // Drawn twice on purpose. The first frame does not know its width yet and lays the sections out
  // as columns; the second one has the width of the first, which turns the frame into a row. The
  // header width of 320 px at the end holds only for that second frame.
  win.draw();
  win.draw();
  EXPECT_TRUE(win.find("settings-navbar"));
  EXPECT_TRUE(win.find("settings-header"));
  EXPECT_TRUE(win.find("settings-section-0"));
  EXPECT_TRUE(win.find("settings-theme-primary-red"));
  EXPECT_FALSE(win.find("back"));
  // The frame is a row at this width: the header keeps its column.
  EXPECT_FLOAT_EQ(win.find("settings-section-0-header")->size.width, 320.0f);
}

// A change of light or dark redraws every section, also those that did not change otherwise:
// each shows as a page opened in that mode draws it.
TEST_F(SettingsPageTest, EverySectionFollowsTheModeAsAFreshPageDrawsIt) {
  f.t.update([](fw::App& app) {
    appearance::install_appearance(app);
    // The tabs' marker slides otherwise, and the two pages would be caught at different places.
    fw::set_reduced_motion(app, true);
  });
  const fw::Size size{1180, 2400};
  // Both windows get the same treatment, three rounds of settling and 250 ms on the clock, so that
  // they are compared at rest and at equal age. The closure holds its own handle to the page it
  // shows, which keeps that page alive as long as the window.
  auto page_window = [&](const fw::Entity<Settings>& shown) {
    auto win = std::make_unique<fw::testing::TestWindow>(
        f.t, size, [shown](fw::Window&, fw::App&) { return fw::AnyView(shown).into_element(); });
    for (int i = 0; i < 3; ++i) {
      f.settle();
      win->advance_clock(std::chrono::milliseconds(250));
    }
    return win;
  };
  auto win = page_window(page);
  // The role is checked as well as the name, because another node may carry the same word and a
  // click on it would not change the mode. The point comes from the current tree and is looked up
  // again for each mode.
  const auto mode_tab = [&](std::string_view name) -> std::optional<fw::Point> {
    for (const auto& node : win->window().accessibility_tree().nodes)
      if (node.name == name && node.role == fw::accessibility::Role::Tab)
        return node.bounds.center();
    return std::nullopt;
  };
  // Dark comes first and Light second, so the second round is a change of mode whatever the page
  // started in.
  for (const char* mode : {"Dark", "Light"}) {
    const auto at = mode_tab(mode);
    ASSERT_TRUE(at) << "no " << mode << " tab";
    win->click(*at);
    // Takes the pointer off the tab that was clicked. The fresh window never had a pointer over
    // it, so a hover look left in this one would make the two differ.
    win->leave();
    f.settle();
    win->advance_clock(std::chrono::milliseconds(250));
    // Without this check the comparison could pass for the wrong reason: had the click changed
    // nothing, the old and the fresh page would look alike in the old mode.
    ASSERT_EQ(vorl::theme::current_resolved_theme(f.t.app()).dark,
              std::string_view(mode) == "Dark");

    auto fresh_page = f.t.update([&](fw::App& app) { return new_settings_page(f.route(), app); });
    auto fresh = page_window(fresh_page);
    // A section that is not built because it lies too far down has no bounds, and then both
    // windows must lack it. The count keeps the loop from passing on empty hands: at least three
    // sections must really have been compared.
    int compared = 0;
    for (std::size_t i = 0; i < kSectionCount; ++i) {
      const fw::ElementId id("settings-section-" + std::to_string(i));
      const auto drawn = win->find(id);
      const auto expected = fresh->find(id);
      ASSERT_EQ(drawn.has_value(), expected.has_value()) << mode << ", section " << i;
      if (!expected) continue;
      ++compared;
      EXPECT_EQ(*drawn, *expected) << mode << ", section " << i;
      EXPECT_TRUE(painted_in(win->window(), *drawn) == painted_in(fresh->window(), *expected))
          << mode << ": section " << i << " is not drawn as a fresh page draws it";
    }
    EXPECT_GE(compared, 3) << mode;
  }
}

// A section draws again when what it shows of the page changes, and only then: a busy flag of
// the backup leaves the appearance panel's drawing as it was, and the cache size the backup's.
TEST_F(SettingsPageTest, ASectionRedrawsOnlyWhenItsOwnFieldsChange) {
  // The mode tabs' marker would slide on the test clock and redraw its section.
  f.t.update([](fw::App& app) { fw::set_reduced_motion(app, true); });
  fw::testing::TestWindow win(f.t, {1180, 760}, [this](fw::Window&, fw::App&) {
    return fw::AnyView(page).into_element();
  });
  // Storage and Backup are far below a window 760 px high and would not be built by themselves, so
  // their controls could not be found. The screen reader mode brings them in before the views are
  // looked up.
  build_every_section(win);
  // Finds the view that draws a control: it takes the middle of the control and looks for hitboxes
  // that contain it and belong to a view. When several match, the last in the list wins, so the
  // loop must not stop at the first.
  const auto view_of = [&](std::string_view id) -> std::optional<fw::EntityId> {
    const auto bounds = win.find(fw::ElementId(std::string(id)));
    if (!bounds) return std::nullopt;
    std::optional<fw::EntityId> view;
    for (const auto& h : win.window().hitboxes())
      if (h.bounds.contains(bounds->center()) && h.view) view = h.view;
    return view;
  };
  const auto appearance = view_of("settings-theme-primary-red");
  const auto backup = view_of("backup-now");
  const auto storage = view_of("clear-cache");
  ASSERT_TRUE(appearance && backup && storage);
  // The render counts are kept per view. If two of these sections shared one, a redraw of the
  // first would count for the second as well, and the table below could not tell them apart.
  ASSERT_NE(*appearance, *backup);
  ASSERT_NE(*backup, *storage);

  struct Change {
    const char* what;
    void (*apply)(Settings&);
    bool appearance, backup, storage;  // which sections draw again
  };
  // The changes are applied one after another to the same page, and none is undone. The last case
  // depends on that: it sets the size of 4096 bytes that the third case already stored, so the
  // Storage slice stays equal and nothing may be drawn. The backups listing is no part of any
  // slice, so a change to it alone draws none of the three sections.
  const Change changes[] = {
      {"backing up", [](Settings& s) { s.backing_up = true; }, false, true, false},
      {"restoring", [](Settings& s) { s.restoring = !s.restoring; }, false, true, false},
      {"the cache size",
       [](Settings& s) { s.image_cache_size = {ImageCacheSize::Kind::Known, 4096, {}}; }, false,
       false, true},
      {"the backups listing", [](Settings& s) { s.backups.emplace_back(); }, false, false, false},
      {"an equal cache size",
       [](Settings& s) { s.image_cache_size = {ImageCacheSize::Kind::Known, 4096, {}}; }, false,
       false, false},
  };
  for (const auto& change : changes) {
    const auto renders = [&](fw::EntityId v) { return win.window().render_count(v); };
    const auto before = std::array{renders(*appearance), renders(*backup), renders(*storage)};
    f.t.update([&](fw::App& app) {
      page.update(app, [&](Settings& s, fw::Context<Settings>& cx) {
        change.apply(s);
        // The page reports a change in every case, even when the value is the same as before. What
        // keeps a section from being drawn is therefore the comparison of its slice, not the lack
        // of a notice.
        cx.notify();
      });
    });
    f.settle();
    win.draw();
    // Asks only whether the count went up, not by how much, since settling and drawing may render
    // a section more than once for one change.
    EXPECT_EQ(renders(*appearance) > before[0], change.appearance) << change.what;
    EXPECT_EQ(renders(*backup) > before[1], change.backup) << change.what;
    EXPECT_EQ(renders(*storage) > before[2], change.storage) << change.what;
  }
}

TEST_F(SettingsPageTest, EveryPartIsBuiltWholeBeforeTheWidthIsKnown) {
  // The first frame has no width yet; a section far below the window still gets its controls.
  auto part_window = [this](std::size_t part, std::optional<float> width) {
    // Calls render_part directly, past the scroll that decides which parts are worth building.
    // With no width the section is told that it is not measured and gets 0 for the width, so the
    // first cases take the path of the very first frame; the last case repeats Backup with 1000 to
    // show that a known width loses nothing.
    return fw::testing::TestWindow(
        f.t, {1180, 740}, [this, part, width](fw::Window& window, fw::App& app) {
          return page.update(app, [&](Settings& s, fw::Context<Settings>& cx) {
            return s.render_part(part, width, window, cx);
          });
        });
  };
  const struct {
    std::size_t part;
    std::optional<float> width;
    std::string_view control;
  } cases[] = {
      {section::kAppearance, std::nullopt, "settings-theme-primary-red"},
      {1, std::nullopt, "reader-settings-body"},
      {section::kBackup, std::nullopt, "backup-now"},
      {section::kBackup, 1000.0f, "backup-now"},
  };
  for (const auto& c : cases) {
    auto win = part_window(c.part, c.width);
    win.draw();
    EXPECT_TRUE(win.find(std::string(c.control))) << c.control;
  }
}

TEST_F(SettingsPageTest, TheBackupSectionSaysWhenTheLastBackupWasAndWhereSafetyCopiesGo) {
  // Taken from the app's clock and not from the system's, because the section works out the age
  // from the same source. Otherwise "50 h ago" would depend on how far the two are apart.
  const std::int64_t now =
      f.t.update([](fw::App& app) { return records::unix_seconds(app.wall_now()); });
  auto win = section_window(section::kBackup, true, 1000);
  win.window().set_accessibility_active(true);
  // The weekly switch's description ends with the line.
  const auto drawn = [&](std::string_view line) {
    // The line is joined to the description with a space, so the whole text has to be matched by
    // its start and its end. Looking for the line alone would find nothing, as it is no text of
    // its own.
    const std::string tail = " " + std::string(line);
    const auto& texts = win.window().accessibility_tree().texts;
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
      return text.starts_with("Into the backups folder") && text.ends_with(tail);
    });
  };
  // 0 stands for no backup at all and must not be read as an age since 1970. 50 hours stay hours
  // instead of turning into days, and 30 seconds are under the first minute.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "No backup yet."},
      {now - 50 * 3600, "Last backup 50 h ago."},
      {now - 30, "Last backup just now."},
  };
  for (const auto& [last_at, line] : cases) {
    f.t.update([&](fw::App& app) {
      ui::settings::persisted_backup_prefs(app).set({.automatic = true, .last_at = last_at}, app);
    });
    win.draw();
    EXPECT_TRUE(drawn(line)) << line;
  }
  const auto& texts = win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts,
                              "Before each restore, the library as it was is copied into "
                              "the backups folder; the last four copies are kept."),
            texts.end());
}

TEST_F(SettingsPageTest, OnlyAPortableInstallationSaysWhereItKeepsEverything) {
  auto win = section_window(section::kBackup, true, 1000);
  win.window().set_accessibility_active(true);
  const auto portable_lines = [&] {
    // Collects every text with that start instead of looking for one, so the comparison at the end
    // also fails if the notice is drawn twice.
    std::vector<std::string> lines;
    for (const auto& text : win.window().accessibility_tree().texts)
      if (text.starts_with("Portable")) lines.push_back(text);
    return lines;
  };
  win.draw();
  EXPECT_TRUE(portable_lines().empty());
  EXPECT_FALSE(win.find("portable-folder"));

  f.t.update([](fw::App& app) {
    app.update_global<start::Services>([](start::Services& services, fw::App&) {
      services.portable_folder = "/media/stick/Velpra/data";
    });
  });
  win.refresh();
  EXPECT_EQ(portable_lines(),
            std::vector<std::string>{"Portable: the library, settings and downloads are kept in "
                                     "/media/stick/Velpra/data. Accounts stay signed in on this "
                                     "computer only."});
}

TEST_F(SettingsPageTest, WithoutUpdateChecksTheirOptionsAreDisabledAndKeepTheirValues) {
  using velpra::settings::NotifyFor;
  auto win = section_window(section::kDownloads, true, 1000);
  win.window().set_accessibility_active(true);
  struct Shown {
    bool auto_download_disabled = false, notify_disabled = false;
    std::string notify_text;
  };
  const auto shown = [&] {
    win.draw();
    Shown out;
    const auto& tree = win.window().accessibility_tree();
    // The select is the first list box after its field's group.
    bool in_notify_field = false;
    // Depends on the order of the nodes: a field's group comes before the controls in it. Each
    // group switches the flag on or off by its name, and the flag is cleared once the first select
    // is found, so a select of a later field cannot overwrite the result.
    for (const auto& node : tree.nodes) {
      if (node.role == fw::accessibility::Role::Switch && node.name == "Download new chapters")
        out.auto_download_disabled = node.properties.disabled;
      if (node.role == fw::accessibility::Role::Group)
        in_notify_field = node.name == "Notify about new chapters";
      if (in_notify_field && node.role == fw::accessibility::Role::ComboBox) {
        out.notify_disabled = node.properties.disabled;
        out.notify_text = fw::accessibility::joined_text(tree, node);
        in_notify_field = false;
      }
    }
    return out;
  };
  const auto set = [&](bool check_updates, NotifyFor notify) {
    f.t.update([&](fw::App& app) {
      // Starts from the stored preferences and changes two fields, so the download folder and the
      // rest stay as they are. Automatic download is on in both rounds: only then can the switch
      // show that it keeps its value while disabled.
      auto prefs = ui::settings::persisted_download_prefs(app).get_untracked(app);
      prefs.check_updates = check_updates;
      prefs.auto_download = true;
      ui::settings::persisted_download_prefs(app).set(prefs, app);
      ui::settings::persisted_notify_for(app).set(notify, app);
    });
  };

  set(true, NotifyFor::All);
  Shown on = shown();
  EXPECT_FALSE(on.auto_download_disabled);
  EXPECT_FALSE(on.notify_disabled);
  EXPECT_EQ(on.notify_text, "Every followed series");

  set(false, NotifyFor::Off);
  Shown off = shown();
  EXPECT_TRUE(off.auto_download_disabled);
  EXPECT_TRUE(off.notify_disabled);
  EXPECT_EQ(off.notify_text, "Off");
  EXPECT_EQ(checked(win, "Download new chapters"), fw::accessibility::Toggle::True)
      << "the value is kept while disabled";
  EXPECT_EQ(f.t.update([](fw::App& app) {
              return ui::settings::persisted_notify_for(app).get_untracked(app);
            }),
            NotifyFor::Off);
}

TEST_F(SettingsPageTest, TheReaderReferenceListsKeysOnADesktopAndGesturesUnderTheTouchLayout) {
  auto win = section_window(section::kReaderKeys, true, 1000);
  win.window().set_accessibility_active(true);
  const auto drawn = [&](std::string_view text) {
    const auto& texts = win.window().accessibility_tree().texts;
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  const std::string_view gestures[] = {"Tap a side", "Swipe sideways", "Tap the middle",
                                       "Double tap", "Pinch",          "Drag",
                                       "Back"};
  const std::span<const ui::reader::ReaderShortcut> shortcuts = ui::reader::reader_shortcuts();
  ASSERT_FALSE(shortcuts.empty());

  // Both lists write what a row does in the section's secondary text colour.
  const auto action_colour = [&](std::string_view action) -> std::optional<fw::Hsla> {
    for (const auto& p : win.window().scene().primitives) {
      const auto* text = std::get_if<fw::PaintText>(&p.kind);
      if (text != nullptr && text->text == action) return text->style.color;
    }
    return std::nullopt;
  };
  const fw::Hsla muted = vorl::theme::current_resolved_theme(f.t.app()).text_muted;

  win.draw();
  EXPECT_TRUE(drawn(shortcuts.front().description));
  for (const auto gesture : gestures) EXPECT_FALSE(drawn(gesture)) << gesture;
  EXPECT_EQ(action_colour(shortcuts.front().description), muted);

  // Changes the layout of the window that is already open, so the section has to switch from keys
  // to gestures without being made again.
  f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  win.refresh();
  for (const auto gesture : gestures) EXPECT_TRUE(drawn(gesture)) << gesture;
  EXPECT_EQ(action_colour("Show or hide the controls"), muted);
  // The header's two texts, then each gesture with what it does, and nothing else: no key chip
  // is left.
  const auto& texts = win.window().accessibility_tree().texts;
  // The header has 2 texts and each of the 7 gestures has 2, its name and what it does: 2 + 2 x 7
  // = 16. A leftover from the desktop list would raise the number.
  ASSERT_EQ(texts.size(), 2 + 2 * std::size(gestures));
  EXPECT_EQ(texts[0], "Reader gestures");
}

// "Restore" with the file browser answered by the test and the confirmation by the overlay store.
class RestoreActionTest : public SettingsPageTest {
 protected:
  RestoreActionTest() {
    // The answer is sent before the receiver is handed over, so the page finds it waiting and no
    // step is needed between the press and the confirmation. The options of each call are kept in
    // `asked` for the tests to check.
    f.t.update([this](fw::App& app) {
      vorl::components::set_file_picker(
          app, [this](const vorl::components::FileBrowserOptions& options, fw::Window&) {
            asked.push_back(options);
            auto [sender, receiver] = fw::oneshot<vorl::components::FilePickAnswer>();
            sender.send(std::vector{backup_file});
            return std::move(receiver);
          });
    });
    // Puts one series in the library, backs it up, and deletes it again further down. The tests
    // start with an empty library and a backup that holds one series, so the row count tells
    // whether a restore took place: 0 if not, 1 if it did.
    storage::testing::exec(*f.db,
                           "INSERT INTO library VALUES ('s', 'a', 'A', NULL, '{}', 'reading', 0, "
                           "0, 1, NULL);");
    auto made = f.t.update([&](fw::App& app) {
      return app.foreground().spawn(backup::start_backup(backup_file, app));
    });
    f.settle();
    // The task has to be finished before its result is read, and the settle above brings it there.
    // If the backup failed, the restore tests would have nothing to restore, so that is caught
    // here first.
    EXPECT_TRUE(made.is_finished() && made.get());
    storage::testing::exec(*f.db, "DELETE FROM library;");
  }
  // Presses "Restore" and gives `answer` to the confirmation it opens.
  void restore(bool answer) {
    // Goes the whole way a user goes: the click opens the file browser, the scripted answer leads
    // to the confirmation, and the newest overlay entry is answered. The answer travels as
    // std::any holding a bool, the type a yes or no question reads back. Whatever the answer was,
    // the busy flag must be down at the end.
    auto win = section_window(section::kBackup, true, 1000);
    win.draw();
    win.click(win.center_of("backup-restore"));
    f.settle();
    f.t.update([&](fw::App& app) {
      const auto& entries = vorl::components::overlay_store(app).read(app).entries;
      ASSERT_FALSE(entries.empty()) << "no confirmation";
      const std::uint64_t id = entries.back().id;
      vorl::components::answer_overlay(app, id, std::any(answer));
    });
    f.settle();
    win.draw();
    EXPECT_FALSE(page.read(f.t.app()).restoring);
  }
  std::vector<std::string> safety_copies() {
    std::vector<std::string> names;
    // With the error code the iterator comes out empty instead of throwing when the backups folder
    // does not exist or is a plain file. Both happen in these tests, and both count as no safety
    // copies.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(f.folder.path() / "backups", ec))
      if (e.path().filename().string().starts_with("velpra-before-restore-"))
        names.push_back(e.path().filename().string());
    return names;
  }
  std::pair<std::string, std::string> last_toast() {
    const auto shown = shown_toasts();
    // No toast gives two empty strings, so a test that expects a title fails on the comparison and
    // does not read from an empty list.
    if (shown.empty()) return {};
    return {shown.back().title, shown.back().description};
  }
  std::string library_rows() {
    return storage::testing::rows(*f.db, "SELECT count(*) FROM library").front();
  }

  // Lies beside the backups folder and not in it, and its name does not begin like a safety copy,
  // so it is never counted as one. Its initialiser uses the base fixture's folder, which exists by
  // then.
  std::filesystem::path backup_file = f.folder.path() / "mine.velpra-backup";
  std::vector<vorl::components::FileBrowserOptions> asked;
};

TEST_F(RestoreActionTest, DecliningWritesNoSafetyCopy) {
  restore(false);
  ASSERT_EQ(asked.size(), 1u);
  // The browser must let the user pick exactly one file: files and a preview, no folders and no
  // multiple choice.
  EXPECT_TRUE(asked[0].files && asked[0].preview);
  EXPECT_FALSE(asked[0].directories || asked[0].multiple);
  EXPECT_EQ(asked[0].confirm_label, "Restore");
  // The safety copy belongs after the confirmation. A declined restore must leave nothing at all:
  // no copy, no toast and the library still empty.
  EXPECT_TRUE(safety_copies().empty());
  EXPECT_TRUE(toast_titles().empty());
  EXPECT_EQ(library_rows(), "0");
}

TEST_F(RestoreActionTest, ASuccessTellsTheRestoredCountsAndKeepsASafetyCopy) {
  restore(true);
  // Exactly one copy, written although the library was empty at that moment. The counts in the
  // toast are those after the restore, which brought back the one series from the backup.
  EXPECT_EQ(safety_copies().size(), 1u);
  EXPECT_EQ(last_toast(), (std::pair<std::string, std::string>{
                              "Backup restored", "1 series in the library, 0 chapters read."}));
  EXPECT_EQ(library_rows(), "1");
}

TEST_F(RestoreActionTest, AFailedSafetyCopyIsToldAndTheLibraryStays) {
  // Puts a plain file where the backups folder belongs, so the safety copy cannot be written. The
  // restore has to stop at that point: the row count below stays 0, although the chosen backup
  // itself is sound and holds a series.
  std::filesystem::remove_all(f.folder.path() / "backups");
  std::ofstream(f.folder.path() / "backups") << "a file where the folder should be";
  vorl::testing::LogCapture log;
  restore(true);
  const auto [title, description] = last_toast();
  EXPECT_EQ(title, "Could not restore the backup");
  EXPECT_TRUE(description.starts_with("Could not back up the current library first: "))
      << description;
  // The log has the same reason that the toast shows, behind a fixed start. The capture has to
  // exist before the restore begins, or the message would have gone elsewhere.
  const auto messages = log.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "the restore failed error=" + description),
            messages.end());
  EXPECT_EQ(library_rows(), "0");
}

// "Back up" in a window the app opened (the save dialog belongs to one), the desktop's file
// chooser answered by the test. The window draws the page's Backup section as the page stands
// when it is refreshed.
class BackUpActionTest : public SettingsPageTest {
 protected:
  // The root view of the opened window. It reaches the page through the fixture each time it
  // renders, so it follows an assignment to `page`, and the fixture has to outlive the window. It
  // does not watch the page, which lets a test keep an old frame on screen until it asks for a new
  // one.
  struct BackupSectionView {
    BackUpActionTest* test;
    fw::AnyElement render(fw::Window& window, fw::Context<BackupSectionView>& cx) {
      return test->page.update(cx.app(), [&](Settings& s, fw::Context<Settings>& c) {
        return render_settings_section(s, section::kBackup, true, 1000, window, c);
      });
    }
  };

  BackUpActionTest() {
    f.t.update([&](fw::App& app) { vorl::components::install_file_chooser(app, chooser); });
    // Two series and no chapter that was read: the toast of a successful backup has to name
    // exactly these counts.
    storage::testing::exec(*f.db,
                           "INSERT INTO library VALUES ('s', 'a', 'A', NULL, '{}', 'reading', 0, "
                           "0, 1, NULL), ('s', 'b', 'B', NULL, '{}', 'reading', 0, 0, 1, NULL);");
    draw();
  }

  void draw() {
    // Three steps in this order: the window is marked as due for a redraw, pending work is let
    // through, and then the fake platform draws the frame. control() reads the tree of that last
    // frame, so a test has to call this after a change before it looks for controls.
    fw::update_window(f.t.app(), window,
                      [](fw::Window& w, fw::PlatformWindow&, fw::App&) { w.refresh(); });
    f.settle();
    platform->last()->refresh();
  }
  // The control whose element id is `id` in the last frame.
  std::optional<fw::accessibility::Node> control(std::string_view id) {
    // Compares the last part of the element's id path only, so a test can name a button without
    // knowing the elements around it. Nodes with an empty path are passed over first, because
    // back() on an empty path is undefined.
    for (const auto& node : platform->last()->accessibility_tree().nodes)
      if (!node.key.id.path.empty() && fw::to_string(node.key.id.path.back()) == id) return node;
    return std::nullopt;
  }
  // A click on the control `id` of the last frame, without drawing first.
  void press(std::string_view id) {
    const auto node = control(id);
    ASSERT_TRUE(node) << id;
    const fw::Point at = node->bounds.center();
    // A click takes three events: the pointer moves there, the button goes down and comes up
    // again. They go to the handlers of the frame on screen, even when the page behind it has been
    // replaced since, and the test of a closed page needs exactly that.
    for (const fw::PlatformInput& input :
         {fw::PlatformInput(fw::MouseMoveEvent{at, {}, {}}),
          fw::PlatformInput(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1}),
          fw::PlatformInput(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1})}) {
      fw::update_window(f.t.app(), window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& a) {
        return w.dispatch_event(input, a);
      });
    }
  }
  void answer_with(std::optional<std::filesystem::path> path) {
    // No path stands for a dialog that was cancelled. The answer is laid down beforehand and used
    // by the next dialog; without one the dialog stays open until the test answers it.
    chooser->script(path ? fw::platform::ChooserAnswer(std::vector{*path})
                         : fw::platform::ChooserAnswer(std::nullopt));
  }
  std::shared_ptr<fw::testing::FakeFileChooser> chooser =
      std::make_shared<fw::testing::FakeFileChooser>();
  // Has to stand before `window`: members are initialised in the order they are declared, and
  // open_window needs the fake platform in place, or it would ask for a real window.
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform =
      fw::testing::install_fake_windows(f.t.app());
  fw::WindowHandle window = *fw::open_window(f.t.app(), {}, [this](fw::Window&, fw::App& app) {
    return fw::AnyView(app.new_entity<BackupSectionView>(BackupSectionView{this}));
  });
};

TEST_F(BackUpActionTest, ABackupIsToldWithTheLibrarysCountsAndBusyOnlyWhileItRuns) {
  std::vector<std::pair<bool, bool>> flags;  // (backing up, restoring) at each change
  // Notes both flags at each change the page reports. The returned subscription is kept in `watch`
  // because the observation ends with it, and `flags` is declared first so that it outlives the
  // callback that writes to it.
  auto watch = f.t.update([&](fw::App& app) {
    return app.observe(page, [&](const fw::Entity<Settings>& changed, fw::App& a) {
      flags.emplace_back(changed.read(a).backing_up, changed.read(a).restoring);
    });
  });
  // Cancelled: nothing is written, set or said.
  answer_with(std::nullopt);
  press("backup-now");
  f.settle();
  ASSERT_EQ(chooser->asked().size(), 1u);
  EXPECT_TRUE(chooser->asked()[0].save);
  EXPECT_TRUE(flags.empty());
  EXPECT_TRUE(shown_toasts().empty());

  // A name without the ending gets it.
  answer_with(f.folder.path() / "my-copy");
  press("backup-now");
  f.settle();
  EXPECT_TRUE(std::filesystem::is_regular_file(f.folder.path() / "my-copy.velpra-backup"));
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "my-copy"));
  EXPECT_EQ(shown_toasts(),
            (std::vector<ShownToast>{
                {"Backed up", "2 series in the library, 0 chapters read.", "i-lucide-check"}}));
  // Exactly two changes: busy when the backup starts and idle when it ends. The cancelled round
  // before added none, so the flag goes up only after a path was chosen and not when the dialog
  // opens.
  EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
}

// While one of the two runs, its button spins and the other cannot be pressed.
TEST_F(BackUpActionTest, TheBusyButtonSpinsAndTheOtherIsDisabled) {
  struct Case {
    bool backing_up, restoring;
    std::string_view busy, other;
  };
  for (const Case c : {Case{true, false, "backup-now", "backup-restore"},
                       Case{false, true, "backup-restore", "backup-now"}}) {
    // Sets the flags by hand and runs no backup, so the busy state holds still for as long as the
    // test needs to look at it.
    f.t.update([&](fw::App& app) {
      page.update(app, [&](Settings& s, fw::Context<Settings>& cx) {
        s.backing_up = c.backing_up;
        s.restoring = c.restoring;
        cx.notify();
      });
    });
    draw();
    const auto busy = control(c.busy);
    const auto other = control(c.other);
    ASSERT_TRUE(busy && other) << c.busy;
    // Both buttons are disabled in either case, so being disabled does not show which one is at
    // work. Only the loading indicator does, and it is looked for next.
    EXPECT_TRUE(busy->properties.disabled) << c.busy;
    EXPECT_TRUE(other->properties.disabled) << c.other;
    const auto spinning =
        fw::update_window(f.t.app(), window, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
          // Looks for an indicator whose middle lies inside the busy button, so one drawn
          // elsewhere in the section does not count. The check below asks for two things: that the
          // window was still there to be searched, and that an indicator was found.
          for (const auto& [id, bounds] : w.drawn_elements())
            if (!id.path.empty() &&
                fw::to_string(id.path.back()).find("loading-indicator") != std::string::npos &&
                busy->bounds.contains(bounds.center()))
              return true;
          return false;
        });
    EXPECT_TRUE(spinning && *spinning) << c.busy << " shows no loading indicator";
  }
}

TEST_F(BackUpActionTest, AFailedBackupIsLoggedAndTold) {
  // Its folder is a file: nothing can be written below it, not even by root.
  std::ofstream(f.folder.path() / "file") << "not a folder";
  answer_with(f.folder.path() / "file" / "copy.velpra-backup");
  vorl::testing::LogCapture log;
  press("backup-now");
  f.settle();
  const auto toasts = shown_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].title, "Could not back up");
  EXPECT_FALSE(toasts[0].description.empty());
  EXPECT_EQ(toasts[0].icon, "i-lucide-circle-alert");
  EXPECT_EQ(toasts[0].color, vorl::theme::ColorRole::Error);
  const auto messages = log.messages();
  // The log message has to carry the same reason as the toast, whose text differs from system to
  // system and is therefore taken from the toast and not written out here.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "the backup failed error=" + toasts[0].description),
            messages.end());
  EXPECT_FALSE(shown().backing_up);
}

TEST_F(BackUpActionTest, APressOrAnAnswerAfterThePageClosedDoesNothing) {
  // The press reaches a page that is gone: no dialog opens.
  const fw::WeakEntity<Settings> first = page.downgrade();
  page = f.t.update([&](fw::App& app) { return new_settings_page(f.route(), app); });
  f.settle();
  // Makes sure that the first page is really gone. If something still held it, the press would
  // reach a living page and the test would be about something else. The window is not redrawn
  // before the press, so the button on screen is the old page's.
  ASSERT_FALSE(first.upgrade());
  press("backup-now");
  f.settle();
  EXPECT_TRUE(chooser->asked().empty());

  // The page goes while the dialog is open: the answer starts no backup and shows nothing.
  draw();
  press("backup-now");
  f.settle();
  // No answer was scripted, so the dialog is still open here, which gives the test the time to
  // replace the page. The answer comes by hand afterwards and is accepted by the chooser, yet no
  // file may appear and no toast.
  ASSERT_EQ(chooser->asked().size(), 1u);
  page = f.t.update([&](fw::App& app) { return new_settings_page(f.route(), app); });
  f.settle();
  ASSERT_TRUE(chooser->answer(0, std::vector{f.folder.path() / "late.velpra-backup"}));
  f.settle();
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "late.velpra-backup"));
  EXPECT_TRUE(shown_toasts().empty());
}

// The Storage and Downloads actions over a network side with a real image pipeline and downloads
// manager in the test's data folder. Every page file the downloads manager puts on disk passes
// `gate`, where a test holds each chapter's move, or fails the chapter it names.
class StorageActionsTest : public SettingsPageTest {
 protected:
  // Shared between the test and the threads that move files, so its fields are touched only under
  // the mutex once moves can run. With `holding` off everything passes. With it on, each page file
  // uses up one permit or waits for one, and `arrived` tells the test how many have come to the
  // gate so far.
  struct SyncGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    int permits = 0;
    int arrived = 0;
    std::set<std::string> failing;  // chapter folders whose page cannot be put on disk
  };

  StorageActionsTest() {
    services::testing::install_services_with_served_images(
        f.t, f.db, f.folder.path(), served,
        [gate = gate](const std::filesystem::path& file) -> std::error_code {
          // Files that are not pages pass at once and are not counted. Otherwise a side file
          // written next to the pages would use up a permit, and the counts the tests wait for
          // would be off.
          if (!downloads::parse_page_file_name(file.filename().string())) return {};
          std::unique_lock lock(gate->mutex);
          // Counted before the wait, so the test can see that a file has arrived while it is still
          // held. Counting afterwards would leave the test waiting for a number that only its own
          // permit could bring about.
          ++gate->arrived;
          gate->changed.wait(lock, [&] { return !gate->holding || gate->permits > 0; });
          // A permit is taken only while holding. When the gate is opened for good the waiting
          // threads leave without one, so the number does not go below zero. Failure is decided
          // after the gate, so a chapter that is meant to fail needs its permit like the others.
          if (gate->holding) --gate->permits;
          if (gate->failing.contains(file.parent_path().filename().string()))
            return std::make_error_code(std::errc::io_error);
          return {};
        });
  }
  ~StorageActionsTest() override {
    {
      // The gate is opened before settling. A move still waiting in it would never end, and the
      // threads and the services behind it could not be taken down.
      std::lock_guard lock(gate->mutex);
      gate->holding = false;
    }
    gate->changed.notify_all();
    f.settle();
    // The served images go before the app: its network side lets go of them first.
    ui::testing::install_services_without_network(f.t, f.db, f.folder.path());
  }

  fw::Entity<Settings> open() {
    return f.t.update([&](fw::App& app) { return new_settings_page(f.route(), app); });
  }
  bool eventually(const std::function<bool()>& done) {
    // The pipeline and the downloads manager work on real threads, so settling the app once is not
    // enough to see their results. These tests repeat a condition until it holds.
    return services::testing::eventually(f.t, done);
  }
  void let_through(int chapters) {
    {
      std::lock_guard lock(gate->mutex);
      // One permit lets one page file through. The downloads made by save_download have a single
      // page each, so here a permit is worth a whole chapter. The waiting threads are woken after
      // the lock is released, so they can take it at once.
      gate->permits += chapters;
    }
    gate->changed.notify_all();
  }
  int arrived() {
    std::lock_guard lock(gate->mutex);
    return gate->arrived;
  }

  std::filesystem::path images_folder() { return f.folder.path() / "images"; }
  void write_cache_file(std::string_view name, std::size_t bytes) {
    std::filesystem::create_directories(images_folder());
    // Writes exactly `bytes` bytes, because the tests compare the measured size to the byte. The
    // content does not matter; the file is never read as an image here.
    std::ofstream(images_folder() / name, std::ios::binary) << std::string(bytes, 'x');
  }
  // A download of chapter `chapter` of "Kestrel" kept in `folder`, with its one page there.
  void save_download(std::string_view chapter, records::DownloadStatus status,
                     const std::filesystem::path& folder) {
    records::DownloadRecord record;
    record.source_id = records::SourceId{"mangadex"};
    record.manga_id = records::MangaId{"kestrel"};
    record.chapter_id = records::ChapterId{std::string(chapter)};
    record.manga_title = "Kestrel";
    record.chapter_title = "Chapter " + std::string(chapter);
    record.status = status;
    record.page_count = 1;
    record.downloaded_pages = 1;
    // The record and the disk have to agree: one page in the record, and one file named like a
    // page in the folder the record points to. The status is the caller's choice, so a test can
    // also lay down downloads that are not complete.
    record.directory = folder.string();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "0001.jpg", std::ios::binary) << "page of " << chapter;
    ASSERT_TRUE(storage::save_download_record(*f.db, record));
  }

  static bool drawn(fw::testing::TestWindow& win, std::string_view text) {
    const auto& texts = win.window().accessibility_tree().texts;
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  static std::optional<fw::accessibility::Node> button(fw::testing::TestWindow& win,
                                                       std::string_view name) {
    for (const auto& node : win.window().accessibility_tree().nodes)
      if (node.role == fw::accessibility::Role::Button && node.name == name) return node;
    return std::nullopt;
  }

  // Declared in the derived class and therefore gone before the app in the base class. That is why
  // the destructor puts in services without a network first: the pipeline lets go of these images
  // while they still exist.
  services::testing::ServedImages served;
  std::shared_ptr<SyncGate> gate = std::make_shared<SyncGate>();
};

TEST_F(StorageActionsTest, TheImageCacheIsMeasuredThenClearedAndKeepsItsSizeUntilMeasuredAgain) {
  write_cache_file("a.image", 2 << 20);
  write_cache_file("b.image", 1 << 20);
  auto win = section_window(section::kStorage, true, 1000);
  win.window().set_accessibility_active(true);
  // The page is opened after the window and not settled, so its measurement is still to come. The
  // next lines draw on the window itself for the same reason: anything that lets background work
  // run in between could replace the state this frame is meant to show.
  page = open();
  // The page's first frame, drawn before its measurement has even started.
  ASSERT_EQ(shown().image_cache_size.kind, ImageCacheSize::Kind::Measuring);
  win.window().refresh();
  win.window().draw(f.t.app());
  EXPECT_TRUE(drawn(win, "Measuring\u2026 \u00b7 pages and covers seen recently, up to 1 GB"));
  ASSERT_TRUE(button(win, "Clear"));
  EXPECT_TRUE(button(win, "Clear")->properties.disabled);

  ASSERT_TRUE(
      eventually([&] { return shown().image_cache_size.kind == ImageCacheSize::Kind::Known; }));
  win.refresh();
  EXPECT_TRUE(drawn(win, "3.0 MB \u00b7 pages and covers seen recently, up to 1 GB"));
  EXPECT_FALSE(button(win, "Clear")->properties.disabled);

  // What the page holds each time it changes: the old size stays while clearing and after it,
  // until the new measurement replaces it; it never goes back to measuring.
  std::vector<std::pair<ImageCacheSize, bool>> seen;
  auto watch = f.t.update([&](fw::App& app) {
    return app.observe(page, [&](const fw::Entity<Settings>& changed, fw::App& a) {
      seen.emplace_back(changed.read(a).image_cache_size, changed.read(a).clearing_cache);
    });
  });
  win.click(win.center_of("clear-cache"));
  // Polls for a known size of 0, the result of the second measurement. Waiting for the busy flag
  // would stop too early, as it goes down before the new size is there.
  ASSERT_TRUE(eventually([&] {
    return shown().image_cache_size == ImageCacheSize{ImageCacheSize::Kind::Known, 0, {}};
  }));
  const ImageCacheSize three_mb{ImageCacheSize::Kind::Known, 3 << 20, {}};
  // Three changes in a fixed order: busy with the old size, idle with the old size, then the new
  // size. The two files have 2 and 1 MB, so the old size is 3 x 2^20 bytes, which the toast writes
  // as 3.0 MB freed.
  EXPECT_EQ(
      seen,
      (std::vector<std::pair<ImageCacheSize, bool>>{
          {three_mb, true}, {three_mb, false}, {{ImageCacheSize::Kind::Known, 0, {}}, false}}));
  EXPECT_EQ(shown_toasts(),
            (std::vector<ShownToast>{{"Image cache cleared", "Freed 3.0 MB.", "i-lucide-check"}}));
  EXPECT_TRUE(std::filesystem::is_empty(images_folder()));
  win.refresh();
  EXPECT_TRUE(drawn(win, "0 B \u00b7 pages and covers seen recently, up to 1 GB"));
  // An empty cache has nothing to clear, so the button is disabled at 0 B just as it is while the
  // size is unknown.
  EXPECT_TRUE(button(win, "Clear")->properties.disabled);
}

TEST_F(StorageActionsTest, AClearThatFailsIsLoggedAndToldAndTheCacheIsMeasuredAgain) {
  write_cache_file("a.image", 512);
  page = open();
  auto win = section_window(section::kStorage, true, 1000);
  win.window().set_accessibility_active(true);
  ASSERT_TRUE(
      eventually([&] { return shown().image_cache_size.kind == ImageCacheSize::Kind::Known; }));
  win.refresh();
  EXPECT_TRUE(drawn(win, "512 B \u00b7 pages and covers seen recently, up to 1 GB"));

  // A file where the cache folder was: nothing in it can be listed or removed.
  std::filesystem::remove_all(images_folder());
  std::ofstream(images_folder()) << "not a folder";
  vorl::testing::LogCapture log;
  win.click(win.center_of("clear-cache"));
  // Failed comes from the measurement that follows the clear, so by then the clear itself has
  // ended and its toast is there. Both fail for the same reason, and the old 512 bytes may not
  // stay on show.
  ASSERT_TRUE(
      eventually([&] { return shown().image_cache_size.kind == ImageCacheSize::Kind::Failed; }));
  EXPECT_EQ(shown_toasts(),
            (std::vector<ShownToast>{{"Could not clear the image cache", "Not a directory",
                                      "i-lucide-circle-alert", vorl::theme::ColorRole::Error}}));
  const auto records = log.records();
  EXPECT_NE(std::find_if(records.begin(), records.end(),
                         [](const vorl::testing::LoggedRecord& r) {
                           return r.level == fw::log::Level::Warn &&
                                  r.message ==
                                      "could not clear the image cache error=Not a directory";
                         }),
            records.end());
  win.refresh();
  EXPECT_TRUE(
      drawn(win, "Unavailable: Not a directory \u00b7 pages and covers seen recently, up to 1 GB"));
  EXPECT_TRUE(button(win, "Clear")->properties.disabled);
}

// The cache's file work is the image pipeline's: the measurement and the clear wait for the
// pipeline's blocking pool, and the disk is not touched until that pool runs them.
TEST_F(StorageActionsTest, TheImageCacheIsMeasuredAndClearedOnThePipelinesBlockingPool) {
  // No thread runs this context, so work handed to it lies there until the test takes a step. It
  // is put into a second set of services that replaces the fixture's, with an empty hook in place
  // of the gate.
  asio::io_context pool;
  services::testing::install_services_with_served_images(f.t, f.db, f.folder.path(), served, {},
                                                         pool.get_executor());
  write_cache_file("a.image", 512);
  // One step of the pool once it has been handed work; the I/O runtime answers the page.
  const auto pool_runs_one = [&] {
    return eventually([&] {
      // An asio context that has run out of work counts as stopped, and poll_one then does nothing
      // until restart is called. Each try therefore restarts it first; the result is true once one
      // piece of work has really been run.
      pool.restart();
      return pool.poll_one() > 0;
    });
  };
  page = open();
  // The app has done all it can and the page is still measuring: what is left waits in the pool.
  // One step there gives the size of 512 bytes, which reaches the page only after further polling.
  f.t.run_until_parked();
  EXPECT_EQ(shown().image_cache_size.kind, ImageCacheSize::Kind::Measuring);
  ASSERT_TRUE(pool_runs_one());
  ASSERT_TRUE(eventually([&] {
    return shown().image_cache_size == ImageCacheSize{ImageCacheSize::Kind::Known, 512, {}};
  }));

  f.t.update([&](fw::App& app) {
    page.update(app, [](Settings& s, fw::Context<Settings>& cx) { clear_image_cache(s, cx); });
  });
  f.t.run_until_parked();
  // The clear was asked for and the page is busy, but the file is still there, so nothing was
  // removed outside the pool. After one step the file is gone at once, even before the page has
  // heard of it.
  EXPECT_TRUE(std::filesystem::exists(images_folder() / "a.image"));
  EXPECT_TRUE(shown().clearing_cache);
  ASSERT_TRUE(pool_runs_one());
  EXPECT_FALSE(std::filesystem::exists(images_folder() / "a.image"));
  ASSERT_TRUE(eventually([&] { return !shown().clearing_cache; }));
  EXPECT_EQ(shown_toasts(),
            (std::vector<ShownToast>{{"Image cache cleared", "Freed 512 B.", "i-lucide-check"}}));
  // A third step of its own: after the clear the page asks for a new measurement, which has to go
  // through the pool like the first.
  ASSERT_TRUE(pool_runs_one());
  ASSERT_TRUE(eventually([&] {
    return shown().image_cache_size == ImageCacheSize{ImageCacheSize::Kind::Known, 0, {}};
  }));
  // The pool goes before the fixture: its pipeline goes first.
  f.settle();
  ui::testing::install_services_without_network(f.t, f.db, f.folder.path());
}

TEST_F(StorageActionsTest, MovingDownloadsHereShowsItsProgressAndTellsWhatStayedBehind) {
  const std::filesystem::path old = f.folder.path() / "old";
  using records::DownloadStatus;
  save_download("1", DownloadStatus::Complete, old / "1");
  save_download("2", DownloadStatus::Complete, old / "2");
  save_download("3", DownloadStatus::Complete, old / "3");
  // Not counted: unfinished ones, and one already in the download folder.
  save_download("4", DownloadStatus::Queued, old / "4");
  save_download("5", DownloadStatus::Failed, old / "5");
  // Complete like the first three, but its folder already lies under the default download folder,
  // so it has nowhere to go. With the queued and the failed one left out too, 3 of the 6 records
  // are to be moved.
  save_download("6", DownloadStatus::Complete, f.folder.path() / "downloads" / "Kestrel" / "6");
  {
    std::lock_guard lock(gate->mutex);
    // Set before the move starts, so not even the first chapter slips through. The failing chapter
    // is named by the folder it is moved into, "Chapter 2" after its title, and not by the old
    // folder, which is just "2".
    gate->holding = true;
    gate->failing = {"Chapter 2"};
  }
  // Written behind the back of the list the fixture's first page loaded.
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  page = open();
  auto win = section_window(section::kDownloads, true, 1000);
  win.window().set_accessibility_active(true);
  // Waits for all six records. The button and the count are worked out from this list, so drawing
  // earlier would show fewer downloads or none.
  ASSERT_TRUE(eventually([&] {
    const auto list = shown().downloads_query->peek_data(f.t.app());
    return list && list->size() == 6;
  }));
  win.refresh();
  EXPECT_TRUE(drawn(win, "3 downloads are in another folder."));
  ASSERT_TRUE(button(win, "Move them here"));

  // Begins with "no move" and takes a value only when it differs from the last, so changes of
  // other fields do not repeat an entry. What remains is the bare course of the move.
  std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> progress{std::nullopt};
  auto watch = f.t.update([&](fw::App& app) {
    return app.observe(page, [&](const fw::Entity<Settings>& changed, fw::App& a) {
      const auto& now = changed.read(a).moving_downloads;
      if (progress.back() != now) progress.push_back(now);
    });
  });
  win.click(win.center_of("download-folder-move"));
  // In step with the gate: in round `done` the file numbered done + 1 is held, so the button has
  // to read "Moving 0/3", then 1/3, then 2/3. Only then is one permit given. The number is that of
  // chapters dealt with, and the failing second one raises it too.
  for (int done = 0; done < 3; ++done) {
    // The next chapter is held on its way to disk: the button shows how far the move is.
    ASSERT_TRUE(eventually([&] { return arrived() == done + 1; })) << done;
    win.refresh();
    const auto moving = button(win, fmt::format("Moving {}/3", done));
    ASSERT_TRUE(moving) << done;
    EXPECT_TRUE(moving->properties.disabled);
    if (done == 1) {
      // A second press while moving starts nothing.
      win.click(win.center_of("download-folder-move"));
      f.t.update([&](fw::App& app) {
        page.update(app,
                    [](Settings& s, fw::Context<Settings>& cx) { move_downloads_here(s, cx); });
      });
      f.settle();
      // Still 1 of 3 and two files at the gate, so neither the click on the disabled button nor
      // the direct call started a second move. The direct call matters because it goes past the
      // button's own state.
      EXPECT_EQ(shown().moving_downloads, (std::pair<std::uint64_t, std::uint64_t>(1, 3)));
      EXPECT_EQ(arrived(), 2);
    }
    let_through(1);
  }
  ASSERT_TRUE(eventually([&] { return !shown_toasts().empty(); }));
  using Progress = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // Runs from 0/3 to 3/3 without a gap and then back to no move. That it reaches 3/3 although one
  // chapter failed is what separates the progress from the numbers in the toast: 2 moved and 1
  // left behind.
  EXPECT_EQ(progress,
            (std::vector<Progress>{std::nullopt, std::pair<std::uint64_t, std::uint64_t>(0, 3),
                                   std::pair<std::uint64_t, std::uint64_t>(1, 3),
                                   std::pair<std::uint64_t, std::uint64_t>(2, 3),
                                   std::pair<std::uint64_t, std::uint64_t>(3, 3), std::nullopt}));
  EXPECT_EQ(shown_toasts(),
            (std::vector<ShownToast>{{"2 downloads moved",
                                      "1 could not be moved and stay where they "
                                      "are.",
                                      "i-lucide-folder-input", vorl::theme::ColorRole::Warning}}));
  EXPECT_TRUE(std::filesystem::exists(old / "2" / "0001.jpg")) << "the one that failed stays";
  EXPECT_FALSE(std::filesystem::exists(old / "1" / "0001.jpg"));
  EXPECT_FALSE(std::filesystem::exists(old / "3" / "0001.jpg"));
  // The "db" queries were made stale: the row counts again.
  ASSERT_TRUE(eventually([&] { return !shown().moving_downloads; }));
  win.refresh();
  // Chapter 2 is the one still in the old folder. The list was read again and the sentence turns
  // to the singular.
  EXPECT_TRUE(drawn(win, "1 download is in another folder."));
}

TEST_F(StorageActionsTest, TheMoveToastCountsWhatWasMoved) {
  struct Case {
    std::vector<std::string> chapters;
    std::set<std::string> failing;
    ShownToast toast;
  };
  // The cases share one database. After the first, chapter 1 lies in the download folder and no
  // longer counts, so the second sees only its own two chapters. With nothing left behind the
  // toast has no description; with none moved it is still shown, with a count of 0 and the warning
  // colour.
  const Case cases[] = {
      {{"1"}, {}, {"1 download moved", "", "i-lucide-folder-input"}},
      {{"2", "3"},
       {"Chapter 2", "Chapter 3"},
       {"0 downloads moved", "2 could not be moved and stay where they are.",
        "i-lucide-folder-input", vorl::theme::ColorRole::Warning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast.title);
    for (const auto& chapter : c.chapters)
      save_download(chapter, records::DownloadStatus::Complete, f.folder.path() / "old" / chapter);
    {
      std::lock_guard lock(gate->mutex);
      gate->failing = c.failing;
    }
    f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
    // Toasts pile up from case to case, so the number before the move is kept and exactly one more
    // is expected.
    const std::size_t before = shown_toasts().size();
    page = open();
    ASSERT_TRUE(eventually([&] {
      return f.t.update([&](fw::App& app) {
        // The move takes its downloads from the page's list, which loads in the background.
        // Starting before the list is there would find nothing to move, and no toast would come.
        return downloads_in_other_folders(shown(), app).size() == c.chapters.size();
      });
    }));
    f.t.update([&](fw::App& app) {
      page.update(app, [](Settings& s, fw::Context<Settings>& cx) { move_downloads_here(s, cx); });
    });
    ASSERT_TRUE(eventually([&] { return shown_toasts().size() > before; }));
    EXPECT_EQ(shown_toasts().size(), before + 1);
    EXPECT_EQ(shown_toasts().back(), c.toast);
  }
}

// The folder line names the default folder while none is chosen, and "Use default" waits for a
// chosen one; with chapter checks off the two options that hang on them are disabled, their
// stored values kept and shown.
TEST_F(StorageActionsTest, TheDownloadOptionsFollowTheStoredSettings) {
  using velpra::settings::NotifyFor;
  const auto node = [](fw::testing::TestWindow& win, fw::accessibility::Role role,
                       std::string_view name) -> std::optional<fw::accessibility::Node> {
    // Needs the role as well as the name, since a field's group and the select in it can both be
    // called "Notify about new chapters".
    for (const auto& n : win.window().accessibility_tree().nodes)
      if (n.role == role && n.name == name) return n;
    return std::nullopt;
  };
  page = open();
  auto win = section_window(section::kDownloads, true, 1000);
  win.window().set_accessibility_active(true);
  win.draw();
  EXPECT_TRUE(drawn(win, (f.folder.path() / "downloads").string() + " (default)"));
  ASSERT_TRUE(button(win, "Use default"));
  EXPECT_TRUE(button(win, "Use default")->properties.disabled);

  const struct {
    bool check_updates;
    NotifyFor notify;
    const char* shown;
  } cases[] = {{true, NotifyFor::Off, "Off"}, {false, NotifyFor::All, "Every followed series"}};
  // The two cases cross the values on purpose: Off while the select can be used, and the widest
  // choice while it is disabled. A select that showed Off simply because it is disabled would fail
  // the second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    f.t.update([&](fw::App& app) {
      auto prefs = ui::settings::persisted_download_prefs(app);
      auto value = prefs.get_untracked(app);
      value.check_updates = c.check_updates;
      value.auto_download = true;
      prefs.set(value, app);
      ui::settings::persisted_notify_for(app).set(c.notify, app);
    });
    win.refresh();
    const auto download = node(win, fw::accessibility::Role::Switch, "Download new chapters");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->properties.disabled, !c.check_updates);
    EXPECT_EQ(download->properties.checked, fw::accessibility::Toggle::True);
    const auto notify =
        node(win, fw::accessibility::Role::ComboBox, "Notify about new chapters");
    ASSERT_TRUE(notify);
    EXPECT_EQ(notify->properties.disabled, !c.check_updates);
    EXPECT_EQ(notify->properties.value, std::optional<std::string>(c.shown));
    const auto clean_up =
        node(win, fw::accessibility::Role::ComboBox, "Delete read chapters' downloads");
    ASSERT_TRUE(clean_up);
    // The choice about read chapters does not hang on the update checks, so it stays open in both
    // cases.
    EXPECT_FALSE(clean_up->properties.disabled);
  }
}

TEST_F(StorageActionsTest, ChooseFolderStoresThePickedFolderAndACancelChangesNothing) {
  std::vector<vorl::components::FileBrowserOptions> asked;
  vorl::components::FilePickAnswer answer;  // none: the browser was cancelled
  f.t.update([&](fw::App& app) {
    vorl::components::set_file_picker(
        app, [&](const vorl::components::FileBrowserOptions& options, fw::Window&) {
          asked.push_back(options);
          auto [sender, receiver] = fw::oneshot<vorl::components::FilePickAnswer>();
          // `answer` is captured by reference, so each dialog replies with what it holds at that
          // moment and the test can change it between two presses. The callback stays installed in
          // the app; it may only be called while these locals exist.
          sender.send(answer);
          return std::move(receiver);
        });
  });
  const auto stored = [&] {
    return f.t.update([](fw::App& app) {
      return ui::settings::persisted_download_prefs(app).get_untracked(app).folder;
    });
  };
  page = open();
  auto win = section_window(section::kDownloads, true, 1000);
  win.draw();
  const auto choose = [&] {
    win.click(win.center_of("download-folder-choose"));
    f.settle();
    win.draw();
  };
  choose();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].directories);
  EXPECT_FALSE(asked[0].files || asked[0].multiple);
  EXPECT_EQ(asked[0].confirm_label, "Download here");
  EXPECT_TRUE(asked[0].preview);
  EXPECT_FALSE(asked[0].title) << "the browser's own title for one folder";
  EXPECT_EQ(stored(), "");
  // An answer with an empty list is not the same as a cancel, but it has to end the same way:
  // nothing stored and nothing said. Reading its first entry without a check would go wrong here.
  answer = std::vector<std::filesystem::path>{};
  choose();
  EXPECT_EQ(stored(), "");
  EXPECT_TRUE(toast_titles().empty());

  const auto chosen = f.folder.path() / "chapters";
  std::filesystem::create_directories(chosen);
  answer = std::vector{chosen, f.folder.path()};
  choose();
  EXPECT_EQ(stored(), chosen.string()) << "the first of the answer";
  // The way back: the button clears the stored folder to an empty string, which stands for the
  // default, instead of storing the default's path.
  win.click(win.center_of("download-folder-default"));
  EXPECT_EQ(stored(), "");
}

// The sync sections draw what the controllers report: the test sets their status signals.
class SyncSectionsTest : public SettingsPageTest {
 protected:
  std::int64_t now() {
    return f.t.update([](fw::App& app) { return records::unix_seconds(app.wall_now()); });
  }
  // The drawn text that is `line`, or that starts with it when `line` ends in "*"; empty when
  // none is.
  static std::string drawn_line(fw::testing::TestWindow& win, std::string_view line) {
    // The star is a sign of the test and not part of the text: it is cut off and turns the match
    // into one by prefix. The text found is returned and not a bool; an empty string means that
    // nothing matched.
    const bool prefix = line.ends_with('*');
    if (prefix) line.remove_suffix(1);
    for (const std::string& text : win.window().accessibility_tree().texts)
      if (prefix ? text.starts_with(line) : text == line) return text;
    return "";
  }
  static std::optional<bool> disabled(fw::testing::TestWindow& win, std::string_view name) {
    for (const auto& node : win.window().accessibility_tree().nodes)
      if (node.name == name && node.role == fw::accessibility::Role::TextInput)
        return node.properties.disabled;
    return std::nullopt;
  }
};

TEST_F(SyncSectionsTest, TheSyncSectionShowsTheButtonsAndTextOfEachState) {
  using services::CubariActivity;
  using services::CubariStatus;
  using services::OwnDataAccess;
  // Three minutes before the app's clock, so the lines read "3 min ago". The report stores its
  // time unsigned, hence the second form of the same number.
  const std::int64_t at = now() - 180;
  const auto ago = static_cast<std::uint64_t>(at);
  const std::string account = "me@5apps.example";
  struct Case {
    const char* name;
    CubariStatus status;
    std::vector<std::string> buttons;
    bool address_enabled;
    std::string text;  // the whole line, or its start when it ends in "*"
  };
  // Each status is set straight on the signal and no sync runs. Two reports differ only in their
  // numbers: 0 and 0 read "In sync", while 1 and 0 switch to the sentence with counts. The address
  // can be edited in just the two cases that offer "cubari-connect", with no account and with
  // expired access.
  const Case cases[] = {
      {"no account", {}, {"cubari-connect"}, true, "Your library, shelves, history*"},
      {"signing in",
       {std::nullopt, std::nullopt, {CubariActivity::SigningIn, {}}},
       {"cubari-cancel"},
       false,
       "Allow Velpra to use its own and Cubari's data on the page that opened in your browser*"},
      {"own data missing",
       {std::nullopt, account, {}, OwnDataAccess::Missing},
       {"cubari-reconnect", "cubari-sync", "cubari-disconnect"},
       false,
       "Connected."},
      {"in sync",
       {services::CubariReport{ago, 0, 0}, account, {}, OwnDataAccess::Granted},
       {"cubari-sync", "cubari-disconnect"},
       false,
       "In sync, 3 min ago."},
      {"one updated",
       {services::CubariReport{ago, 1, 0}, account, {}, OwnDataAccess::Granted},
       {"cubari-sync", "cubari-disconnect"},
       false,
       "Synced 3 min ago: 1 series updated here, 0 series sent to your storage."},
      {"access expired",
       {std::nullopt, account, {CubariActivity::Expired, {}}},
       {"cubari-connect", "cubari-disconnect"},
       true,
       "The provider no longer accepts Velpra's access. Connect again to keep syncing."},
      {"failed",
       {std::nullopt, account, {CubariActivity::Failed, "the storage answered 500"}},
       {"cubari-sync", "cubari-disconnect"},
       false,
       "the storage answered 500"},
  };
  const std::string all_buttons[] = {"cubari-connect", "cubari-cancel", "cubari-reconnect",
                                     "cubari-sync", "cubari-disconnect"};
  auto win = section_window(section::kSync, true, 1000);
  win.window().set_accessibility_active(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.t.update([&](fw::App& app) { services::cubari_sync_state(app).set(c.status, app); });
    win.draw();
    // Goes through all five buttons and not only the expected ones, so a button that should be
    // hidden in this state fails as well.
    for (const std::string& id : all_buttons) {
      const bool shown = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
      EXPECT_EQ(win.find(fw::ElementId(id)).has_value(), shown) << id;
    }
    // The left side is an optional: if the address input is not drawn at all it equals neither
    // true nor false, and the check fails.
    EXPECT_EQ(disabled(win, "remoteStorage address"), !c.address_enabled);
    EXPECT_NE(drawn_line(win, c.text), "") << c.text;
  }
  // Only an account whose own data is missing is told to connect again for it.
  f.t.update([&](fw::App& app) {
    services::cubari_sync_state(app).set({std::nullopt, account, {}, OwnDataAccess::Missing}, app);
  });
  win.draw();
  EXPECT_NE(drawn_line(win, "Connect again to sync your library*"), "");
}

TEST_F(SyncSectionsTest, TheListServerSectionTakesItsLayoutFromTheLinkAndItsLists) {
  using services::TamselActivity;
  using services::TamselStatus;
  auto win = section_window(section::kTamsel, true, 1000);
  win.window().set_accessibility_active(true);
  const auto shown = [&](std::string_view id) {
    return win.find(fw::ElementId(std::string(id))).has_value();
  };

  // The list has id 7, and the stored preferences below choose 7, so the section is in its linked
  // form with a list picked. The report then fills the line in order: 2 added, 5 updated, 1 not
  // found, and the last flag adds that more follows.
  const std::vector<payloads::TamselList> lists{{7, "Manga", {"jikan"}, {}}};
  f.t.update([&](fw::App& app) {
    ui::settings::persisted_tamsel_prefs(app).set(
        velpra::settings::TamselPrefs{"https://list.example.org/", 7, 0}, app);
    services::tamsel_sync_state(app).set(
        TamselStatus{lists, {}, services::TamselReport{static_cast<std::uint64_t>(now() - 180), 2,
                                                        5, 1, true},
                     true},
        app);
  });
  win.draw();
  for (const char* id : {"tamsel-list", "tamsel-push", "tamsel-disconnect", "tamsel-add-earlier"})
    EXPECT_TRUE(shown(id)) << id;
  EXPECT_FALSE(shown("tamsel-address"));
  EXPECT_FALSE(shown("tamsel-connect"));
  EXPECT_NE(drawn_line(win, "Synced 3 min ago: 2 added, 5 updated. 1 series not found on "
                            "MyAnimeList. More follows in a minute."),
            "");

  // Linked, but the server has no lists: the fields come back beside "Disconnect".
  f.t.update([&](fw::App& app) {
    services::tamsel_sync_state(app).set(TamselStatus{{}, {}, std::nullopt, true}, app);
  });
  win.draw();
  for (const char* id : {"tamsel-address", "tamsel-token", "tamsel-connect", "tamsel-disconnect"})
    EXPECT_TRUE(shown(id)) << id;
  EXPECT_FALSE(shown("tamsel-list"));

  // The line's colour: settled, passing, warning and info.
  const auto& theme = vorl::theme::current_resolved_theme(f.t.app());
  struct Colour {
    TamselStatus status;
    fw::Hsla colour;
  };
  // The colour follows the state and not only the activity. The last entry has no activity at all,
  // yet it is shown as info because it is linked without any list, while the third, neither linked
  // nor active, stays muted.
  const Colour colours[] = {
      {{lists, {}, services::TamselReport{1, 0, 0, 0, false}, true}, theme.text_body},
      {{lists, {TamselActivity::Syncing, {}}, std::nullopt, true}, theme.text_muted},
      {{}, theme.text_muted},
      {{lists, {TamselActivity::Failed, "Boom"}, std::nullopt, true}, theme.warning},
      {{lists, {TamselActivity::Expired, {}}, std::nullopt, true}, theme.info},
      {{{}, {}, std::nullopt, true}, theme.info},
  };
  for (const Colour& c : colours) {
    f.t.update([&](fw::App& app) { services::tamsel_sync_state(app).set(c.status, app); });
    win.draw();
    const auto style = win.style_of(fw::ElementId("tamsel-status"));
    ASSERT_TRUE(style && style->text.color);
    EXPECT_EQ(*style->text.color, c.colour);
  }
}

// A pass that runs leaves the list open to change; "Sync now" waits for a list, and the address
// and token wait while a link is being made. Lists the server will not take stay unpickable.
TEST_F(SyncSectionsTest, TheListServerControlsFollowTheSyncsPhase) {
  using services::TamselActivity;
  using services::TamselStatus;
  auto win = section_window(section::kTamsel, true, 1000);
  win.window().set_accessibility_active(true);
  // Matches by name alone, whatever the role, because the tests below ask about buttons, inputs
  // and entries of the list box alike. It hides the fixture's function of the same name, which
  // looks at text inputs only.
  const auto disabled = [&](std::string_view name) -> std::optional<bool> {
    for (const auto& node : win.window().accessibility_tree().nodes) {
      if (node.name == name) return node.properties.disabled;
    }
    return std::nullopt;
  };
  const auto show = [&](TamselStatus status, std::optional<std::int64_t> list) {
    f.t.update([&](fw::App& app) {
      ui::settings::persisted_tamsel_prefs(app).set(
          velpra::settings::TamselPrefs{"https://list.example.org/", list, 0}, app);
      services::tamsel_sync_state(app).set(std::move(status), app);
    });
    win.draw();
  };
  // The two lists differ in their last field: it is empty for 7 and holds a value for 8. Once the
  // box is open the first can be picked, and the second is shown but disabled.
  const std::vector<payloads::TamselList> lists{{7, "Manga", {"jikan"}, {}},
                                                {8, "Anime", {"jikan"}, {"anime"}}};

  show(TamselStatus{lists, {TamselActivity::Syncing, {}}, std::nullopt, true}, 7);
  EXPECT_EQ(disabled("Tamsel list"), false);

  // Linked with lists, but none chosen: there is nowhere to send anything, so "Sync now" is
  // disabled and the line asks for a choice. "Disconnect" stays open, since it needs no list.
  show(TamselStatus{lists, {}, std::nullopt, true}, std::nullopt);
  EXPECT_EQ(disabled("Sync now"), true);
  EXPECT_EQ(disabled("Disconnect"), false);
  EXPECT_NE(drawn_line(win, "Choose the list to keep your manga on."), "");
  // The list box draws only while it is open.
  win.click(win.center_of("tamsel-list"));
  win.draw();
  EXPECT_EQ(disabled("Manga"), false);
  EXPECT_EQ(disabled("Anime"), true);

  show(TamselStatus{{}, {TamselActivity::Connecting, {}}, std::nullopt, false}, std::nullopt);
  EXPECT_EQ(disabled("Tamsel address"), true);
  EXPECT_EQ(disabled("Tamsel API token"), true);
  EXPECT_NE(drawn_line(win, "Connecting\u2026"), "");
  // Back to the plain status without a link: the two inputs must open again, so that a failed or
  // cancelled connection does not leave them locked.
  show(TamselStatus{}, std::nullopt);
  EXPECT_EQ(disabled("Tamsel address"), false);
  EXPECT_EQ(disabled("Tamsel API token"), false);
}

// With a screen reader on, every control of the page is named and Tab reaches each of them once
// a round, top to bottom.
TEST_F(SettingsPageTest, TabReachesEveryControlOnceAndEachSaysWhatItIs) {
  fw::testing::TestWindow win(f.t, {1180, 760}, [this](fw::Window&, fw::App&) {
    return fw::AnyView(page).into_element();
  });
  build_every_section(win);
  using fw::accessibility::Role;
  // Decides what Tab is expected to reach. The listed roles count unless they are disabled;
  // anything else counts only if it says that it can take the focus, which brings in controls with
  // other roles, such as tabs.
  const auto is_control = [](const fw::accessibility::Node& node) {
    switch (node.role) {
      case Role::Button:
      case Role::Checkbox:
      case Role::ComboBox:
      case Role::Link:
      case Role::Slider:
      case Role::Switch:
      case Role::TextInput:
        return !node.properties.disabled;
      default:
        return node.properties.focusable && !node.properties.disabled;
    }
  };
  std::vector<fw::accessibility::NodeKey> controls;
  for (const auto& node : win.window().accessibility_tree().nodes) {
    if (!is_control(node)) continue;
    controls.push_back(node.key);
    EXPECT_FALSE(node.name.empty()) << "a control without a name at y " << node.bounds.origin.y;
  }
  // Guards against a page that was only partly built: with a short list of controls the checks
  // below would pass without saying much.
  ASSERT_GT(controls.size(), 40u);

  std::vector<fw::accessibility::NodeKey> reached;
  std::vector<std::string> names;
  int unnamed_stops = 0;
  // One press per control should be enough for a round. The ten extra leave room for a stop
  // without a node and for the return to the start, and they end the loop if the focus never comes
  // back to the first control.
  for (std::size_t i = 0; i < controls.size() + 10; ++i) {
    win.keystroke("tab");
    f.settle();
    win.draw();
    const auto& now = win.window().accessibility_tree().nodes;
    const auto focused = std::find_if(now.begin(), now.end(), [](const auto& n) { return n.focused; });
    if (focused == now.end()) {
      // The scrolled area itself, which takes the arrow keys.
      ++unnamed_stops;
      continue;
    }
    // The focus is at the first control again, so the round is complete. This has to come before
    // the check for repeats, which would otherwise report the first control as reached twice.
    if (!reached.empty() && focused->key == reached.front()) break;
    EXPECT_EQ(std::find(reached.begin(), reached.end(), focused->key), reached.end())
        << focused->name << " reached twice";
    reached.push_back(focused->key);
    names.push_back(focused->name);
  }
  EXPECT_LE(unnamed_stops, 1);
  // The other half of the check: the loop showed that no control came twice, and this one shows
  // that none was left out. Keys are compared and not names, since two controls may share a name.
  for (const auto& key : controls) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), key), reached.end())
        << "not reached by Tab: " << fw::to_string(key.id.path.back());
  }
}

}  // namespace
}  // namespace velpra::ui::pages::settings
