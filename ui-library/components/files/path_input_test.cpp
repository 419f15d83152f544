/*
 * Drives the path field through a test app and an in-memory file system, and calls the suggestion
 * functions directly where no field is needed. A typed text replaces the field's text and runs the
 * ready work, so the listing or check has normally arrived when the expectations read the field.
 * Tests of late answers hold a path back with a delay and then advance the test clock. Suggestions
 * kept by the field are made while drawing, so tests that read them open a window and draw after
 * each change.
 */
#include "ui-library/components/files/path_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/files/explorer/file_icons.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/input/view.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;
using testing::FakeFileSystem;

// The entry's own path is under "/d" whatever listing it goes into; suggestion values are built
// from the listing's folder part and the name, so the two need not agree. Hidden comes from the
// flag, not from a leading "." in the name.
DirEntry path_test_entry(std::string name, EntryKind kind = EntryKind::File, bool hidden = false) {
  DirEntry e;
  // Reads `name` before the next line moves it away.
  e.path = path("/d") / name;
  e.name = std::move(name);
  e.kind = kind;
  e.hidden = hidden;
  return e;
}

// Keeps the order, so comparing the result also checks that names starting with the part come
// before those only containing it.
std::vector<std::string> suggestion_values(const std::vector<ListboxItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.value);
  return out;
}

class PathInputTest : public ::testing::Test {
 protected:
  // The fake runs on the app's background executor, so its delays follow the test clock. The
  // subscription is made before any text is typed, so `announced_` starts with the first change.
  PathInputTest() {
    register_library_actions(t_.app());
    register_text_input_bindings(t_.app());
    fake_ = std::make_shared<FakeFileSystem>(t_.app().background());
    fake_->add_dir("/srv/data/Docs");
    fake_->add_file("/srv/data/notes.txt", "n");
    fake_->add_file("/srv/readme", "r");
    input_.emplace(new_path_input(fake_, t_.app()));
    events_ = t_.app().subscribe<PathInputEvent>(
        *input_, [this](const auto&, const PathInputEvent& ev, fw::App&) {
          announced_.push_back(ev.path);
        });
  }
  // `text` is the whole new text, not an addition to the old one. Work held back by `delay_path`
  // is still pending on return, until the clock is advanced.
  void type(std::string text) {
    t_.update([&](fw::App& app) { update_input_text(*input_, app, std::move(text)); });
    t_.run_until_parked();
  }
  const PathInput& field() { return input_->read(t_.app()); }
  template <class F>
  void edit(F&& f) {
    // Sets members without touching the text, so a new kind or `must_exist` takes effect on the
    // error only with the next text change. The notify is what makes an open window draw the field
    // again.
    t_.update([&](fw::App& app) {
      input_->update(app, [&](PathInput& p, PathInputCx& cx) {
        f(p);
        cx.notify();
      });
    });
  }

  // Declared first so that it is destroyed last: the entity, the subscription and the fake all
  // belong to this app.
  fw::TestApp t_;
  std::shared_ptr<FakeFileSystem> fake_;
  std::optional<fw::Entity<PathInput>> input_;
  fw::Subscription events_;
  std::vector<path> announced_;
};

TEST_F(PathInputTest, ListsEachFolderPartOnceWhileTyping) {
  type("/srv/data/");
  EXPECT_EQ(fake_->calls("read_dir"), 1u);
  ASSERT_TRUE(field().listing);
  EXPECT_EQ(field().listing->folder_part, "/srv/data/");
  EXPECT_EQ(field().listing->entries->front().name, "Docs");  // folders first
  ASSERT_TRUE(field().listing->folded);
  // Same order as `entries`, since matches are indices used for both lists.
  EXPECT_EQ(*field().listing->folded, (std::vector<std::string>{"docs", "notes.txt"}));

  // The folder part of both texts is still "/srv/data/", so the listing already held serves them
  // and the read count stays at 1.
  type("/srv/data/n");
  type("/srv/data/no");
  EXPECT_EQ(fake_->calls("read_dir"), 1u);
  EXPECT_EQ(suggestion_values(path_suggestions(field().text, field().listing, false, PathKind::Any,
                                               false)),
            std::vector<std::string>{"/srv/data/notes.txt"});

  type("/srv/dat");  // back past the "/": the parent is listed
  EXPECT_EQ(fake_->calls("read_dir"), 2u);
  EXPECT_EQ(field().listing->folder_part, "/srv/");
  // What is announced is the whole typed path, though only its folder part was listed.
  EXPECT_EQ(announced_.back(), path("/srv/dat"));
}

// "notes" has an empty folder part, and without a base there is no folder it could stand for.
TEST_F(PathInputTest, NoFolderPartAndNoBaseListsNothing) {
  type("notes");
  EXPECT_EQ(fake_->calls("read_dir"), 0u);
  EXPECT_FALSE(field().listing);
  EXPECT_TRUE(path_suggestions("notes", field().listing, false, PathKind::Any, false).empty());
}

TEST_F(PathInputTest, BaseResolvesRelativeTextAndIsListedForABareName) {
  edit([](PathInput& p) { p.base = path("/srv/data"); });
  type("notes.txt");
  EXPECT_EQ(announced_.back(), path("/srv/data/notes.txt"));
  // Counted before the next text, whose folder part "/" is a different one. For the bare name it
  // is the base that gets read.
  EXPECT_EQ(fake_->calls("read_dir"), 1u);
  type("/notes.txt");
  EXPECT_EQ(announced_.back(), path("/notes.txt"));
}

TEST_F(PathInputTest, LateListingForAnOldFolderPartIsDropped) {
  // Both spellings are delayed, so the read is held back whether the folder reaches the fake with
  // or without its last "/".
  fake_->delay_path("/srv/data/", 100ms);
  fake_->delay_path("/srv/data", 100ms);
  type("/srv/data/");
  // While a read is under way this holds the folder part as typed.
  EXPECT_EQ(field().pending_listing, std::optional<std::string>("/srv/data/"));
  type("/srv/");
  ASSERT_TRUE(field().listing);
  EXPECT_EQ(field().listing->folder_part, "/srv/");
  // Goes past the 100 ms delay, so the answer for "/srv/data/" would be due now; the listing must
  // still be the one for "/srv/".
  t_.advance_clock(200ms);
  t_.run_until_parked();
  EXPECT_EQ(field().listing->folder_part, "/srv/");
  EXPECT_FALSE(field().pending_listing);
}

TEST_F(PathInputTest, ChecksWhatTheFieldAsksFor) {
  struct Case {
    PathKind kind;
    bool must_exist;
    std::string text;
    std::optional<std::string> message;
  };
  // A wrong kind is reported even when the path need not exist, while a missing path is reported
  // only with `must_exist`: the two "/srv/missing" rows differ in that flag alone.
  const Case cases[] = {
      {PathKind::Folder, false, "/srv/readme", "Not a folder"},
      {PathKind::File, false, "/srv/data/Docs", "Not a file"},
      {PathKind::Folder, false, "/srv/missing", std::nullopt},
      {PathKind::Folder, true, "/srv/missing", "Does not exist"},
      {PathKind::Any, true, "/srv/readme", std::nullopt},
      {PathKind::Folder, false, "/srv/data/Docs", std::nullopt},
  };
  for (const Case& c : cases) {
    edit([&](PathInput& p) {
      p.kind = c.kind;
      p.must_exist = c.must_exist;
    });
    // Empties the field first so that the case's path arrives as a change; two neighbouring cases
    // share "/srv/missing" and differ only in settings, which start no check themselves.
    type("");
    type(c.text);
    EXPECT_EQ(field().error, c.message) << c.text;
  }
}

TEST_F(PathInputTest, LateCheckForAnOldTextIsDropped) {
  edit([](PathInput& p) { p.kind = PathKind::Folder; });
  // The held-back answer would be "Not a folder". The second text names a real folder, so an error
  // at the end could only come from the old check.
  fake_->delay_path("/srv/readme", 100ms);
  type("/srv/readme");
  type("/srv/data/Docs");
  t_.advance_clock(200ms);
  t_.run_until_parked();
  EXPECT_FALSE(field().error);
}

TEST(PathSuggestions, GroupsHiddenEntriesKindsAndSeparators) {
  // Has neither `folded` nor `name_bytes`, so the names are lower-cased when the suggestions are
  // made.
  const PathListing listing{
      "/d/", std::make_shared<const std::vector<DirEntry>>(std::vector<DirEntry>{
                 path_test_entry("Docs", EntryKind::Dir),
                 path_test_entry(".git", EntryKind::Dir, true),
                 path_test_entry("my docs"),
                 path_test_entry("readme"),
                 path_test_entry(".gitignore", EntryKind::File, true),
                 path_test_entry("dangling", EntryKind::Symlink),
                 path_test_entry("a\\b"),
             })};
  struct Case {
    std::string text;
    bool show_hidden;
    PathKind kind;
    std::vector<std::string> values;
  };
  // For "do", "Docs" starts with the part and "my docs" holds it later, so they come in that
  // order. A part starting "." brings up hidden entries even with `show_hidden` off. The symlink
  // gets no "/" and would be left out for `Folder`.
  const Case cases[] = {
      {"/d/do", false, PathKind::Any, {"/d/Docs/", "/d/my docs"}},
      {"/d/", false, PathKind::Any, {"/d/Docs/", "/d/my docs", "/d/readme", "/d/dangling", "/d/a\\b"}},
      {"/d/.g", false, PathKind::Any, {"/d/.git/", "/d/.gitignore"}},
      {"/d/", true, PathKind::Folder, {"/d/Docs/", "/d/.git/"}},
      {"/d/a\\", false, PathKind::Any, {"/d/a\\b"}},  // "\" is part of the name
      {"/e/", false, PathKind::Any, {}},              // another folder part
      {"d/", false, PathKind::Any, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suggestion_values(path_suggestions(c.text, listing, c.show_hidden, c.kind, false)),
              c.values)
        << c.text;
  }
  // On Linux "/" alone separates: a backslash is a name character, so a drive-style folder
  // part is all name, and a folder whose name holds a backslash still gives "/"-ended folders.
  const PathListing users{
      "/d/x\\y/", std::make_shared<const std::vector<DirEntry>>(std::vector<DirEntry>{
                         path_test_entry("Documents", EntryKind::Dir),
                         path_test_entry("Downloads", EntryKind::Dir),
                         path_test_entry("My docs", EntryKind::Dir),
                         path_test_entry("notes.txt"),
                     })};
  // Shares the entries above and differs only in its folder part, so an empty result below comes
  // from the folder parts not matching.
  const PathListing drive{"C:\\Users\\", users.entries};
  const Case backslash_cases[] = {
      {"/d/x\\y/Do", false, PathKind::Any,
       {"/d/x\\y/Documents/", "/d/x\\y/Downloads/", "/d/x\\y/My docs/"}},
      {"/d/x\\y/", false, PathKind::Any,
       {"/d/x\\y/Documents/", "/d/x\\y/Downloads/", "/d/x\\y/My docs/", "/d/x\\y/notes.txt"}},
  };
  for (const Case& c : backslash_cases) {
    EXPECT_EQ(suggestion_values(path_suggestions(c.text, users, c.show_hidden, c.kind, false)),
              c.values)
        << c.text;
  }
  // The first two texts hold no "/", so their folder part is empty; the third gives "C:/Users/".
  // None equals the listing's "C:\Users\".
  for (const char* typed : {"C:\\Users\\", "C:\\Users\\Do", "C:/Users/"}) {
    EXPECT_TRUE(path_suggestions(typed, drive, false, PathKind::Any, false).empty()) << typed;
  }
  const auto docs = path_suggestions("/d/Docs", listing, false, PathKind::Any, false).front();
  // The label is the bare name in its own case, without the "/" that the value of a folder ends
  // in.
  EXPECT_EQ(docs.label, "Docs");
  ASSERT_TRUE(docs.leading);
  EXPECT_EQ(std::get<ItemLeading::Icon>(docs.leading->visual).name,
            file_icon_for_name(false, "Docs", EntryKind::Dir, false));
}

// Matching over the kept bytes of each name gives what reading every name gives, with hidden
// entries and folders among them and each setting that filters by them.
TEST(PathSuggestions, TheNamesBytesPassOverOnlyNamesThatCannotMatch) {
  std::vector<DirEntry> entries;
  // Mixes case, digits, punctuation, multi-byte characters, an empty name and names of one or two
  // bytes, where little or nothing follows the first byte.
  for (const char* name : {"IMG_00012.jpg", "chapter 7.cbz", "Notes (3).txt",
                           "\xC3\xA9t\xC3\xA9 4.png", "Vol.2 Ch.9.zip", "", "a", "aa", "img",
                           "xIMG", "\xE2\x84\xAA elvin", "..", "p0q1", "zip.img"}) {
    entries.push_back(path_test_entry(name));
  }
  entries.push_back(path_test_entry(".hidden", EntryKind::File, true));
  entries.push_back(path_test_entry(".images", EntryKind::Dir, true));
  entries.push_back(path_test_entry("Images", EntryKind::Dir));
  entries.push_back(path_test_entry("zips", EntryKind::Dir));
  entries.push_back(path_test_entry("img link", EntryKind::Symlink));
  const auto shared = std::make_shared<const std::vector<DirEntry>>(std::move(entries));
  const auto folded = std::make_shared<const std::vector<std::string>>(fold_entry_names(*shared));
  // Without `name_bytes` every name is read, which makes this the reference. Both listings share
  // entries and folded names, so equal indices mean the same entry.
  const PathListing plain{"/d/", shared, folded};
  const PathListing quick{
      "/d/", shared, folded,
      std::make_shared<const std::vector<std::uint64_t>>(folded_name_bytes(*shared, *folded))};
  for (const bool show_hidden : {false, true}) {
    for (const PathKind kind : {PathKind::Any, PathKind::Folder}) {
      // One letter or digit can be answered from the kept bits alone. Longer parts still need the
      // name read, because the bits tell which bytes occur but not their order or number.
      for (const char* part :
           {"",         "i",         "im", "img",          "img_0", "g",   "p",
            "0",        "q1",        ".",  "..",           "a",     "aa",  "z",
            "\xC3\xA9", "t\xC3\xA9", "k",  "\xE2\x84\xAA", " ",     "zip", "nothing"}) {
        const PathMatches want = match_path_entries(plain, part, show_hidden, kind);
        const PathMatches got = match_path_entries(quick, part, show_hidden, kind);
        EXPECT_EQ(got.starting, want.starting) << part << " " << show_hidden;
        EXPECT_EQ(got.later, want.later) << part << " " << show_hidden;
      }
    }
  }
  // Two empty results would also compare equal, so these make sure that the loop compared real
  // matches: "img" starts "img_00012.jpg", and "i" starts the folder "images".
  EXPECT_FALSE(match_path_entries(quick, "img", true, PathKind::Any).starting.empty());
  EXPECT_FALSE(match_path_entries(quick, "i", false, PathKind::Folder).starting.empty());
}

TEST(PathSuggestions, StopsAtFiveHundred) {
  std::vector<DirEntry> many;
  // All 2000 names start with "f" and keep the order they are added in, so the cap of 500 ends at
  // "f499".
  for (int i = 0; i < 2000; ++i) many.push_back(path_test_entry("f" + std::to_string(i)));
  const PathListing listing{"/d/", std::make_shared<const std::vector<DirEntry>>(std::move(many))};
  const auto items = path_suggestions("/d/f", listing, false, PathKind::Any, false);
  ASSERT_EQ(items.size(), kPathSuggestionLimit);
  EXPECT_EQ(items.back().value, "/d/f499");
}

TEST_F(PathInputTest, BrowseAsksWithTheFieldsRequestAndWritesTheFirstPath) {
  std::vector<FileBrowserOptions> asked;
  // Holds the sending end of the dialog's answer, so the test decides when the dialog closes and
  // with what. Each opening replaces it.
  std::optional<fw::OneshotSender<ChosenPaths>> answer;
  edit([&](PathInput& p) {
    p.kind = PathKind::Folder;
    p.show_hidden = true;
    p.opener = [&](FileBrowserOptions options, fw::Window&, fw::App& app) {
      asked.push_back(std::move(options));
      auto [sender, receiver] = fw::oneshot<ChosenPaths>();
      answer.emplace(std::move(sender));
      // The receiver is a parameter, not a capture: parameters live in the coroutine's frame,
      // while the lambda object is gone once this statement ends and the coroutine may still be
      // waiting.
      return app.foreground().spawn([](fw::OneshotReceiver<ChosenPaths> r) -> fw::Task<ChosenPaths> {
        auto got = co_await std::move(r);
        // A receiver that ends without a value counts as a cancel.
        co_return got ? std::move(*got) : std::nullopt;
      }(std::move(receiver)));
    };
  });
  // The unfinished name "no" must not reach the dialog; only the folder part becomes its start
  // folder.
  type("/srv/data/no");
  fw::testing::TestWindow win(t_, fw::Size{400, 100}, [this](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(fw::AnyView(*input_))));
  });
  edit([](PathInput& p) { p.browse = true; });
  // The button has to be laid out before its centre can be looked up and clicked.
  win.draw();
  const fw::ElementId browse_id("path-input-browse", static_cast<std::int64_t>(fw::to_u64(input_->id())));
  win.click(win.center_of(browse_id));
  t_.run_until_parked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].start_dir, std::optional<path>("/srv/data/"));
  EXPECT_FALSE(asked[0].files);
  EXPECT_TRUE(asked[0].directories);
  EXPECT_FALSE(asked[0].multiple);
  EXPECT_TRUE(asked[0].show_hidden);
  EXPECT_EQ(asked[0].fs, fake_);
  EXPECT_FALSE(asked[0].file_name);

  // Two paths although `multiple` was off: only the first may be written into the field.
  answer->send(std::vector<path>{"/srv/data/Docs", "/srv"});
  t_.run_until_parked();
  EXPECT_EQ(field().text, "/srv/data/Docs");

  // A cancel changes nothing.
  win.click(win.center_of(browse_id));
  t_.run_until_parked();
  answer->send(std::nullopt);
  t_.run_until_parked();
  EXPECT_EQ(field().text, "/srv/data/Docs");
}

TEST_F(PathInputTest, TheBrowseButtonAndItsGroupAreThereOnlyWhenAsked) {
  fw::testing::TestWindow win(t_, fw::Size{400, 100}, [this](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(fw::AnyView(*input_))));
  });
  const auto id = static_cast<std::int64_t>(fw::to_u64(input_->id()));
  const fw::ElementId field_id("path-input", id), group_id("path-input-group", id),
      browse_id("path-input-browse", id);
  for (const bool browse : {false, true}) {
    edit([browse](PathInput& p) { p.browse = browse; });
    win.draw();
    // The text input keeps its id whether or not the group is around it.
    EXPECT_TRUE(win.find(field_id)) << browse;
    EXPECT_EQ(static_cast<bool>(win.find(group_id)), browse);
    EXPECT_EQ(static_cast<bool>(win.find(browse_id)), browse);
  }
}

TEST_F(PathInputTest, TwoFieldsOnOnePageKeepTheirOwnIdsAndState) {
  auto second = new_path_input(fake_, t_.app());
  fw::testing::TestWindow win(t_, fw::Size{400, 200}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div()
                              .size_full()
                              .flex()
                              .flex_col()
                              .child(fw::AnyElement(fw::AnyView(*input_)))
                              .child(fw::AnyElement(fw::AnyView(second))));
  });
  win.draw();
  const auto first_id = fw::ElementId("path-input", static_cast<std::int64_t>(fw::to_u64(input_->id())));
  const auto second_id = fw::ElementId("path-input", static_cast<std::int64_t>(fw::to_u64(second.id())));
  ASSERT_TRUE(win.find(first_id));
  ASSERT_TRUE(win.find(second_id));
  // The click focuses the second field, so the typed text must reach that one alone. Ids contain
  // the entity's id, which keeps the two apart.
  win.click(win.center_of(second_id));
  win.type_text("/srv/");
  t_.run_until_parked();
  win.draw();
  EXPECT_EQ(second.read(t_.app()).text, "/srv/");
  EXPECT_EQ(field().text, "");
}

TEST_F(PathInputTest, TheCheckShowsUnderTheField) {
  edit([](PathInput& p) { p.kind = PathKind::Folder; });
  fw::testing::TestWindow win(t_, fw::Size{400, 100}, [this](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(fw::AnyView(*input_))));
  });
  type("/srv/readme");
  win.draw();
  // The message is looked up in the drawn frame, hence the draw after typing.
  const auto& texts = win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts, "Not a folder"), texts.end());
}

TEST_F(PathInputTest, FramesReuseTheSuggestionsUntilTheTextOrTheListingChanges) {
  fw::testing::TestWindow win(t_, fw::Size{400, 100}, [this](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(fw::AnyView(*input_))));
  });
  type("/srv/data/");
  win.draw();
  ASSERT_TRUE(field().suggestions);
  // Keeping this pointer holds the first groups in memory, so a later list cannot have the same
  // address and pass for a reused one.
  const auto first = field().suggestions->groups;
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(first->front().size(), 2u);
  win.refresh();
  EXPECT_EQ(field().suggestions->groups, first) << "a frame without a change makes none";

  type("/srv/data/no");
  win.draw();
  ASSERT_NE(field().suggestions->groups, first);
  EXPECT_EQ(field().suggestions->groups->front().size(), 1u);

  // A new listing of the same folder part counts as a change.
  fake_->add_file("/srv/data/notes 2.txt", "n");
  // Leaving for "/srv/" and coming back lists "/srv/data/" again and finds the new file. Nothing
  // is drawn in between, so the next frame sees the same text as the last one and only the entries
  // differ.
  type("/srv/");
  type("/srv/data/no");
  win.draw();
  EXPECT_EQ(field().suggestions->groups->front().size(), 2u);
}

TEST_F(PathInputTest, SuggestionsTypedFurtherAreTheOnesMadeAfresh) {
  for (const char* name : {"bon", "nob", "ono", "on", "no.txt", ".nob", "Onion"})
    fake_->add_file(path("/m") / name, "x");
  fake_->add_dir("/m/xNoy");
  fw::testing::TestWindow win(t_, fw::Size{400, 100}, [this](fw::Window&, fw::App&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(fw::AnyView(*input_))));
  });
  // Goes from a part to a longer one, where the last matches can be narrowed, and also back or
  // sideways, where they cannot. The steps around "." switch hidden entries on and off again.
  for (const char* text : {"/m/", "/m/o", "/m/on", "/m/oni", "/m/o", "/m/n", "/m/no", "/m/.",
                           "/m/.n", "/m/.no", "/m/no"}) {
    type(text);
    // Drawn at every step, because narrowing starts from the suggestions last drawn.
    win.draw();
    ASSERT_TRUE(field().suggestions) << text;
    const auto expected = path_suggestions(text, field().listing, false, PathKind::Any, false);
    EXPECT_EQ(suggestion_values(field().suggestions->groups->front()), suggestion_values(expected))
        << text;
  }
  // "no.txt" and "nob" start with "no"; "xNoy", listed first as a folder, and "ono" hold it later.
  // ".nob" holds it too but is hidden again once the part no longer starts with ".".
  EXPECT_EQ(suggestion_values(field().suggestions->groups->front()),
            (std::vector<std::string>{"/m/no.txt", "/m/nob", "/m/xNoy/", "/m/ono"}));
}

TEST_F(PathInputTest, IconStyleFallsBackToTheAppSettingThenColoured) {
  EXPECT_FALSE(path_input_plain_icons(field(), t_.app()));
  t_.app().set_global(PlainFileIcons{true});
  EXPECT_TRUE(path_input_plain_icons(field(), t_.app()));
  // An explicit false is not the same as unset: it wins over the app's true.
  edit([](PathInput& p) { p.plain_icons = false; });
  EXPECT_FALSE(path_input_plain_icons(field(), t_.app()));
}

}  // namespace
}  // namespace vorl::components
