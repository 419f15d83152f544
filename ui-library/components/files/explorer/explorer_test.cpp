/*
 * Drives the explorer's model without a window: a fixture puts an explorer over an in-memory file
 * system rooted at /w, and each test calls the explorer's functions directly and then looks at the
 * rows, selection, cursor, toasts or the fake disk. Nothing draws, so rows become current only
 * when a test rebuilds them, and file work goes on only when the dispatcher is run. Delays pass
 * only when the test advances the clock, which lets a test stop between the start of a read and
 * its end. Selection and activation events collect in fixture vectors, so tests compare counts
 * taken before and after a step.
 */
#include "ui-library/components/files/explorer/explorer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/test_app.h"
#include "framework/testing/fake_clipboard.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;
using testing::FakeFileSystem;
using Paths = std::vector<path>;

// An explorer over a fake file system, with the real query cache and the deterministic
// dispatcher; the test drives the view's pre-pass itself.
class ExplorerModel : public ::testing::Test {
 protected:
  // The body runs after every member initialiser, so the clipboard and the app exist by now. The
  // operations entity needs both the app and the fake disk, which is why it is an optional filled
  // here.
  ExplorerModel() {
    fake_ = std::make_shared<FakeFileSystem>(app_.app().background());
    use::set_clipboard(app_.app(), clipboard_);
    ops_.emplace(app_.app().new_entity<FileOperations>(FileOperations(fake_)));
  }

  // Builds the explorer and waits for its first listing. The search text reaches only the
  // read-only branch; a writable explorer ignores it. A second call replaces the explorer and its
  // subscription but keeps the events collected so far.
  void make(FileBrowserOptions options = {}, bool writable = true, std::string search = {}) {
    auto handler = [this](const FileExplorerEvent& ev, fw::App&) {
      if (auto* s = std::get_if<ExplorerSelectionChanged>(&ev)) selections_.push_back(s->paths);
      if (auto* a = std::get_if<ExplorerActivated>(&ev)) activated_.push_back(a->path);
    };
    auto made = writable ? new_writable_file_explorer_for_tests(options, *ops_, "/w", app_.app(),
                                                                handler)
                         : new_file_explorer(options, *ops_, "/w", search, app_.app(), handler);
    explorer_.emplace(std::move(made.explorer));
    events_ = std::move(made.events);
    settle();
  }

  template <class F>
  auto with(F f) {
    // Gives the callback the explorer and its context inside one update and passes its result on.
    // Work started there is still pending on return, so a test can check the state in between.
    return explorer_->update(app_.app(), [&](FileExplorer& e, ExplorerCx& cx) { return f(e, cx); });
  }
  // Runs the pre-pass until the listings have settled.
  void settle() {
    // One round asks for the listings of the open folders and lets them finish; the next turns
    // them into rows, which may show further open folders to list. Nested folders therefore need
    // several rounds. The clock is not advanced, so a delayed path is still being read afterwards.
    for (int i = 0; i < 5; ++i) {
      with([](FileExplorer& e, ExplorerCx& cx) { rebuild_rows(e, cx); });
      app_.run_until_parked();
    }
    // The last run may have brought in a listing after the last rebuild, so the rows are made once
    // more.
    with([](FileExplorer& e, ExplorerCx& cx) { rebuild_rows(e, cx); });
  }
  const FileExplorer& e() { return explorer_->read(app_.app()); }
  // Writes each row as one string: two spaces for every level below the first, the name, and a
  // slash if the folder is open. A file at depth 3 gets (3 - 1) * 2 = 4 spaces, and a closed
  // folder looks like a file. Depth must be at least 1, or the unsigned width would wrap to a huge
  // number.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& r : e().rows) {
      std::string prefix(static_cast<std::size_t>(r.depth - 1) * 2, ' ');
      out.push_back(prefix + (r.row_kind == ExplorerRowKind::Entry ? row_name(r) : "<new>") +
                    (r.expanded ? "/" : ""));
    }
    return out;
  }
  // Compares paths as they are spelt in the rows. A missing row fails the test without stopping
  // it, so the 0 returned then is only a filler.
  std::size_t row_of(const path& p) {
    for (std::size_t i = 0; i < e().rows.size(); ++i)
      if (row_path(e().rows[i]) == p) return i;
    ADD_FAILURE() << "no row for " << p;
    return 0;
  }
  void expand(const path& p, bool open = true) {
    with([&](FileExplorer& x, ExplorerCx& cx) { set_expanded(x, cx, p, open); });
    settle();
  }
  // Also checks the title of every toast on the way, so a test that compares the descriptions
  // covers both. A toast without a description yields an empty string.
  std::vector<std::string> toast_descriptions() {
    std::vector<std::string> out;
    for (const auto& t : toast_store(app_.app()).get_untracked(app_.app()).toasts) {
      EXPECT_EQ(t.title ? toast_plain_text(*t.title) : "", "File operation failed");
      out.push_back(t.description ? toast_plain_text(*t.description) : "");
    }
    return out;
  }

  // Declared first and so destroyed last: the entities and the subscription below belong to this
  // app and must go before it.
  fw::TestApp app_;
  std::shared_ptr<FakeFileSystem> fake_;
  std::shared_ptr<fw::testing::FakeClipboard> clipboard_ =
      std::make_shared<fw::testing::FakeClipboard>();
  std::optional<fw::Entity<FileOperations>> ops_;
  std::optional<fw::Entity<FileExplorer>> explorer_;
  fw::Subscription events_;
  // One element for each selection event, in order; an event that empties the selection adds an
  // empty list, so the size counts events and not paths.
  std::vector<Paths> selections_;
  Paths activated_;
};

TEST_F(ExplorerModel, RowsCarryDepthIndexAndCountAndSubfoldersStayOpenInsideAClosedFolder) {
  fake_->add_file("/w/b.txt", "b");
  fake_->add_file("/w/a10.txt", "a");
  fake_->add_file("/w/a2.txt", "a");
  fake_->add_file("/w/.env", "x");
  fake_->add_dir("/w/docs/inner");
  fake_->add_file("/w/docs/inner/deep.txt", "d");
  fake_->add_link("/w/dangling", "/nowhere");
  make();
  // Folders come first, numbers in names sort by value (2 before 10), the hidden .env is left out,
  // and a link to nowhere is listed among the files.
  EXPECT_EQ(shown(), (std::vector<std::string>{"docs", "a2.txt", "a10.txt", "b.txt", "dangling"}));
  const auto& top = e().rows[1];
  // Row 1 is a2.txt. Its depth starts at 1, its index at 0, and the count covers the five shown
  // siblings, without .env.
  EXPECT_EQ(top.depth, 1);
  EXPECT_EQ(top.index, 1u);
  EXPECT_EQ(top.count, 5u);

  expand("/w/docs");
  expand("/w/docs/inner");
  EXPECT_EQ(shown(), (std::vector<std::string>{"docs/", "  inner/", "    deep.txt", "a2.txt",
                                               "a10.txt", "b.txt", "dangling"}));
  // Index and count are relative to the row's own folder: deep.txt is the third row overall but
  // the only entry of inner, so its count is 1.
  const auto& deep = e().rows[2];
  EXPECT_EQ(deep.depth, 3);
  EXPECT_EQ(deep.count, 1u);

  // A link never opens.
  expand("/w/dangling");
  EXPECT_FALSE(e().rows.back().expanded);

  // Closing the outer folder stops the listings inside it; opening it shows inner open again.
  expand("/w/docs", false);
  EXPECT_EQ(shown().size(), 5u);
  // Without an observer a listing is not read again on a refresh. Inner has to lose its own too,
  // although only docs was closed.
  EXPECT_FALSE(listing_slot(e(), "/w/docs")->observer);
  EXPECT_FALSE(listing_slot(e(), "/w/docs/inner")->observer);
  const auto reads = fake_->calls("read_dir");
  with([](FileExplorer& x, ExplorerCx& cx) { refresh_all(x, cx); });
  settle();
  EXPECT_EQ(fake_->calls("read_dir"), reads + 1) << "only the root is read again";
  expand("/w/docs");
  // Only docs was opened again; inner shows its slash because closing the outer folder left it in
  // the set of open ones.
  EXPECT_EQ(shown()[1], "  inner/");
}

TEST_F(ExplorerModel, PendingRowComesFirstUncountedAndAnUnsettledFolderIsLoading) {
  fake_->add_dir("/w/sub");
  fake_->add_file("/w/sub/x.txt", "x");
  fake_->add_file("/w/sub/y.txt", "y");
  make();
  // Set after the first listing, so only the read of sub is held back, not the root's.
  fake_->delay_path("/w/sub", 1s);
  with([](FileExplorer& x, ExplorerCx& cx) { set_expanded(x, cx, "/w/sub", true); });
  // A single rebuild with no dispatcher run: settling here would also work through other tasks,
  // while this looks at the row straight after the folder was opened.
  with([](FileExplorer& x, ExplorerCx& cx) { rebuild_rows(x, cx); });
  EXPECT_TRUE(e().rows[0].loading);
  app_.advance_clock(1s);
  settle();
  EXPECT_FALSE(e().rows[0].loading);

  // A create begun in a folder puts the pending row first; siblings keep their numbering.
  auto& mutable_e = const_cast<FileExplorer&>(e());
  auto input = new_input_state_with_str(app_.app());
  // The edit is put in place directly, with no action that would mark the rows as stale, so the
  // flag has to be set by hand or the rebuild could keep the old rows.
  mutable_e.edit.emplace(ExplorerEdit{CreateEdit{"/w/sub", false}, input, {}});
  mutable_e.rows_dirty = true;
  settle();
  EXPECT_EQ(shown(), (std::vector<std::string>{"sub/", "  <new>", "  x.txt", "  y.txt"}));
  EXPECT_EQ(e().rows[1].row_kind, ExplorerRowKind::PendingFile);
  // The pending row takes position 1 in the list but no number: x.txt at position 2 still has
  // index 0, and y.txt sees two siblings, not three.
  EXPECT_EQ(e().rows[2].index, 0u);
  EXPECT_EQ(e().rows[3].count, 2u);
}

TEST_F(ExplorerModel, RangeSelectionSkipsThePendingRowAndCountsItsEvents) {
  for (auto name : {"a", "b", "c", "d"}) fake_->add_file(path("/w") / name, name);
  FileBrowserOptions options;
  options.multiple = true;
  make(options);
  auto range = [&](std::size_t i) {
    with([&](FileExplorer& x, ExplorerCx& cx) { select_range(x, cx, i); });
  };
  // No anchor: the row alone, and the anchor stays unset.
  range(2);
  // With no anchor there is nothing to stretch from, so only c is selected. Leaving the anchor
  // unset means another range call would again select a single row.
  EXPECT_EQ(e().selection, (Paths{"/w/c"}));
  EXPECT_FALSE(e().anchor);
  EXPECT_EQ(selections_.size(), 1u);

  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/b"); });
  EXPECT_EQ(selections_.size(), 2u);
  range(3);
  // Rows are a, b, c, d with the anchor on b (row 1): row 3 gives b to d, and row 0 then gives a
  // to b. The anchor stays while the other end moves, so d and c drop out.
  EXPECT_EQ(e().selection, (Paths{"/w/b", "/w/c", "/w/d"}));
  range(0);  // back past the anchor
  EXPECT_EQ(e().selection, (Paths{"/w/a", "/w/b"}));
  range(0);  // the same range again: no event
  // The four events are c alone, b alone, b to d, and a to b; the repeated range adds none.
  EXPECT_EQ(selections_.size(), 4u);
  EXPECT_EQ(e().cursor, path("/w/a"));
  EXPECT_EQ(e().anchor, path("/w/b"));

  // Ctrl-click on the only selected entry empties the selection but keeps cursor and anchor.
  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/d"); });
  // Cursor and anchor survive an empty selection, so the keyboard and a later range still have a
  // place to start from.
  with([](FileExplorer& x, ExplorerCx& cx) { toggle_selected(x, cx, "/w/d"); });
  EXPECT_TRUE(e().selection.empty());
  EXPECT_EQ(e().cursor, path("/w/d"));
  EXPECT_EQ(e().anchor, path("/w/d"));
}

// "." and ".." stay: after a link, only the disk knows which folder "link/.." is.
TEST(ExplorerPathKey, IsThePathsComponentsWithoutEmptyOnes) {
  // Doubled and trailing slashes go, so "/w//a" and "/w/" give "/w/a" and "/w", while a lone or
  // doubled root stays "/". Dots inside names such as "..b" are ordinary characters.
  const std::pair<const char*, const char*> cases[] = {
      {"/w/a.txt", "/w/a.txt"},
      {"/", "/"},
      {"//", "/"},
      {"/w/", "/w"},
      {"/w//a", "/w/a"},
      {"/w/./a", "/w/./a"},
      {"/w/b/../a", "/w/b/../a"},
      {"/w/.", "/w/."},
      {"/w/../", "/w/.."},
      {"a/b", "a/b"},
      {"./a", "./a"},
      {"..", ".."},
      {"/w/.a/..b", "/w/.a/..b"},
      {"/w/a.", "/w/a."},
      {"", ""},
  };
  for (const auto& [spelt, key] : cases) EXPECT_EQ(explorer_path_key(spelt), key) << spelt;
}

// The rows are a, a/inner.txt, b.txt, c.txt. The search for the next entry first goes down from
// the deleted rows, then up, skipping whatever lies inside a deleted folder.
TEST_F(ExplorerModel, DeleteChoosesTheNextEntryOutsideDeletedFolders) {
  fake_->add_dir("/w/a");
  fake_->add_file("/w/a/inner.txt", "i");
  fake_->add_file("/w/b.txt", "b");
  fake_->add_file("/w/c.txt", "c");
  FileBrowserOptions options;
  options.multiple = true;
  make(options);
  expand("/w/a");
  struct Case {
    Paths selected;
    std::optional<path> next;
  };
  // For b.txt and c.txt nothing follows, so the search turns upwards and meets inner.txt before
  // its folder a. With "/w/a/" selected the trailing slash must not hide that a and inner.txt are
  // going, and with "/w" selected every row is inside it.
  const Case cases[] = {
      {{"/w/a"}, path("/w/b.txt")},                        // the following row, past a/inner.txt
      {{"/w/c.txt"}, path("/w/b.txt")},                    // the nearest row above
      {{"/w/b.txt", "/w/c.txt"}, path("/w/a/inner.txt")},  // above, inside a kept folder
      {{"/w/a/inner.txt", "/w/b.txt"}, path("/w/c.txt")},  // a selected row inside a folder
      {{"/w/c.txt", "/w/a/"}, path("/w/b.txt")},           // a folder spelt another way
      {{"/w/c.txt", "/w"}, std::nullopt},                  // a folder no row shows
      {{"/w/a", "/w/b.txt", "/w/c.txt"}, std::nullopt},    // nothing left
  };
  for (const auto& c : cases) {
    // Written straight into the model, which raises no event and leaves the cursor alone: the
    // choice has to follow from the rows and the selection.
    const_cast<FileExplorer&>(e()).selection = c.selected;
    EXPECT_EQ(next_after_delete(e()), c.next) << c.selected.size();
  }
  EXPECT_EQ(permanent_delete_title({"/w/x"}), "Permanently delete 'x'?");
  EXPECT_EQ(permanent_delete_title({"/w/x", "/w/y", "/w/z"}), "Permanently delete 3 items?");

  // To the Trash at once: the selection moves before the job has run.
  fake_->set_capabilities({.trash = true, .restore = true});
  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/c.txt"); });
  with([](FileExplorer& x, ExplorerCx& cx) { delete_selected(x, cx, false); });
  EXPECT_EQ(e().selection, (Paths{"/w/b.txt"}));
  app_.run_until_parked();
  EXPECT_FALSE(fake_->exists("/w/c.txt"));

  // Nothing left to select: the selection empties, and says so.
  settle();
  // Counted after the rows have caught up with the removal of c.txt, so that only the event of the
  // next delete is measured.
  const auto announced = selections_.size();
  with([](FileExplorer& x, ExplorerCx& cx) {
    // These two cover all that is left, as inner.txt goes with its folder. With no next entry the
    // explorer must still send an event, or a listener would keep the deleted paths as its
    // selection.
    x.selection = {"/w/a", "/w/b.txt"};
    delete_selected(x, cx, false);
  });
  EXPECT_TRUE(e().selection.empty());
  ASSERT_EQ(selections_.size(), announced + 1);
  EXPECT_TRUE(selections_.back().empty());
}

TEST_F(ExplorerModel, PermanentDeleteWaitsForTheAnswer) {
  fake_->add_file("/w/x.txt", "x");
  fake_->add_file("/w/y.txt", "y");
  make();
  // Selects x.txt, starts a permanent delete and returns the id of the newest overlay, the
  // question. With no overlay it has already recorded a failure and returns 0, because back() on
  // an empty list is undefined.
  auto ask = [&] {
    with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/x.txt"); });
    with([](FileExplorer& x, ExplorerCx& cx) { delete_selected(x, cx, true); });
    app_.run_until_parked();
    const auto& entries = overlay_store(app_.app()).read(app_.app()).entries;
    EXPECT_FALSE(entries.empty());
    return entries.empty() ? 0 : entries.back().id;
  };
  // The id is an argument, so the question is open before the answer is sent. A "no" leaves both
  // the file and the selection as they were.
  answer_overlay(app_.app(), ask(), std::any(false));
  app_.run_until_parked();
  EXPECT_TRUE(fake_->exists("/w/x.txt"));
  EXPECT_EQ(e().selection, (Paths{"/w/x.txt"}));

  answer_overlay(app_.app(), ask(), std::any(true));
  app_.run_until_parked();
  EXPECT_FALSE(fake_->exists("/w/x.txt"));
  // Here the selection moves after the answer, not before as with the Trash: the user may still
  // decline.
  EXPECT_EQ(e().selection, (Paths{"/w/y.txt"}));
}

TEST_F(ExplorerModel, CutPastesOnceCopyTwiceAndOnlyASubfolderTargetOpens) {
  fake_->add_dir("/w/dest");
  fake_->add_file("/w/a.txt", "a");
  fake_->add_file("/w/b.txt", "b");
  make();
  auto select = [&](const path& p) {
    with([&](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, p); });
  };
  select("/w/a.txt");
  with([](FileExplorer& x, ExplorerCx& cx) { cut_or_copy(x, cx, false); });
  // A copy also puts the path as text on the system clipboard, apart from the list of paths the
  // explorer keeps for its own paste.
  EXPECT_EQ(clipboard_->read_text(), "/w/a.txt");
  // Pasting into the root (the cursor is a file there) leaves the open folders alone.
  // Jobs run independently: the second paste starts after the first has ended.
  with([](FileExplorer& x, ExplorerCx& cx) { paste(x, cx); });
  settle();
  with([](FileExplorer& x, ExplorerCx& cx) { paste(x, cx); });
  settle();
  // Both pastes land beside the original, so each needs a free name: first "a copy.txt", then "a
  // copy 2.txt" since the first is taken by then.
  EXPECT_TRUE(fake_->exists("/w/a copy.txt"));
  EXPECT_TRUE(fake_->exists("/w/a copy 2.txt"));
  EXPECT_TRUE(e().expanded.empty());

  select("/w/b.txt");
  with([](FileExplorer& x, ExplorerCx& cx) { cut_or_copy(x, cx, true); });
  select("/w/dest");
  with([](FileExplorer& x, ExplorerCx& cx) { paste(x, cx); });
  // The cut is used up as soon as the paste starts, before its job has run. Otherwise the second
  // paste would try to move b.txt again from a place it has left.
  EXPECT_FALSE(e().clipboard);
  with([](FileExplorer& x, ExplorerCx& cx) { paste(x, cx); });  // nothing left to paste
  settle();
  EXPECT_TRUE(fake_->exists("/w/dest/b.txt"));
  EXPECT_FALSE(fake_->exists("/w/b.txt"));
  // The target was a closed subfolder: it is opened so that the pasted entry has a row for the
  // cursor to go to.
  EXPECT_TRUE(is_expanded(e(), "/w/dest"));
  EXPECT_EQ(e().cursor, path("/w/dest/b.txt")) << "the pasted entry is revealed";
}

TEST_F(ExplorerModel, NewAndPastedEntriesGoIntoTheFocusedFolderOrTheFocusedFilesFolder) {
  fake_->add_dir("/w/sub/inner");
  fake_->add_file("/w/sub/f.txt", "f");
  fake_->add_file("/w/top.txt", "t");
  fake_->add_link("/w/sub/dangling", "/nowhere");
  make();
  expand("/w/sub");
  // The last case falls back to the root, not to /w/sub, although that folder is open: with no row
  // for the cursor there is no entry to tell a file from a folder.
  const std::pair<std::optional<path>, path> cases[] = {
      {std::nullopt, "/w"},
      {path("/w/sub"), "/w/sub"},
      {path("/w/sub/inner"), "/w/sub/inner"},      // a closed folder is still the target
      {path("/w/sub/f.txt"), "/w/sub"},            // a file: its folder
      {path("/w/top.txt"), "/w"},
      {path("/w/sub/dangling"), "/w/sub"},         // a broken link counts as a file
      {path("/w/sub/gone.txt"), "/w"},             // a cursor no row shows
  };
  for (const auto& [cursor, target] : cases) {
    const_cast<FileExplorer&>(e()).cursor = cursor;
    // Both sides go through the path key, so the test asks for the same folder and not for the
    // same spelling.
    EXPECT_EQ(explorer_path_key(target_folder(e())), explorer_path_key(target))
        << (cursor ? cursor->string() : "no cursor");
  }
}

TEST_F(ExplorerModel, APasteOfSeveralSelectsThemAllAndRevealsTheLast) {
  fake_->add_dir("/w/dest");
  for (auto name : {"a", "b", "c"}) fake_->add_file(path("/w") / name, name);
  FileBrowserOptions options;
  options.multiple = true;
  make(options);
  // The copy is taken before dest is selected. Selecting dest replaces the selection but not the
  // copied paths, and it makes dest the target of the paste.
  with([](FileExplorer& x, ExplorerCx& cx) {
    select_only(x, cx, "/w/a");
    toggle_selected(x, cx, "/w/b");
    toggle_selected(x, cx, "/w/c");
    cut_or_copy(x, cx, false);
    select_only(x, cx, "/w/dest");
  });
  const auto events = selections_.size();
  with([](FileExplorer& x, ExplorerCx& cx) { paste(x, cx); });
  settle();
  const Paths made{"/w/dest/a", "/w/dest/b", "/w/dest/c"};
  EXPECT_EQ(e().selection, made);
  // How many events the paste sends is left open; what matters is that at least one came and that
  // the last carries all three new paths.
  ASSERT_GT(selections_.size(), events);
  EXPECT_EQ(selections_.back(), made);
  EXPECT_EQ(e().cursor, path("/w/dest/c"));
}

TEST_F(ExplorerModel, AFolderDroppedIntoItsOwnSubfolderAsAMoveDoesNothing) {
  fake_->add_dir("/w/f/sub");
  make();
  const auto before = fake_->tree();
  // The first drop would move f below itself, the second onto itself. The dispatcher is run before
  // comparing, so a job that had started would show in the tree.
  with([](FileExplorer& x, ExplorerCx& cx) { drop_paths(x, cx, {"/w/f"}, "/w/f/sub", false); });
  with([](FileExplorer& x, ExplorerCx& cx) { drop_paths(x, cx, {"/w/f"}, "/w/f", false); });
  app_.run_until_parked();
  EXPECT_EQ(fake_->tree(), before);
  // The unchanged tree alone would not rule out an operation that had no effect; the empty undo
  // stack shows that none was recorded.
  EXPECT_TRUE(ops_->read(app_.app()).undo_stack.empty());
  // As a copy it reaches the operation, which refuses with its own message.
  with([](FileExplorer& x, ExplorerCx& cx) { drop_paths(x, cx, {"/w/f"}, "/w/f/sub", true); });
  app_.run_until_parked();
  EXPECT_EQ(toast_descriptions(), (std::vector<std::string>{"Cannot copy f into itself"}));
}

TEST_F(ExplorerModel, AFailedOperationShowsOneToast) {
  fake_->add_file("/w/a.txt", "a");
  make();
  // The path fails only after the first listing, so the row is there to select and the error comes
  // from the duplicate.
  fake_->fail_path("/w/a.txt", other_error("disk on fire"));
  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/a.txt"); });
  with([](FileExplorer& x, ExplorerCx& cx) { duplicate_selected(x, cx); });
  app_.run_until_parked();
  EXPECT_EQ(toast_descriptions(), (std::vector<std::string>{"disk on fire"}));
  // A copy of the store, kept in a local because the reference on the next line points into it.
  const auto store = toast_store(app_.app()).get_untracked(app_.app());
  const auto& toast = store.toasts.front();
  EXPECT_EQ(toast.icon, "i-lucide-circle-x");
  EXPECT_EQ(toast.color, theme::ColorRole::Error);
}

TEST_F(ExplorerModel, AFailureWithoutATextShowsTheTitleAlone) {
  fake_->add_file("/w/a.txt", "a");
  make();
  fake_->fail_path("/w/a.txt", other_error(""));
  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/a.txt"); });
  with([](FileExplorer& x, ExplorerCx& cx) { duplicate_selected(x, cx); });
  app_.run_until_parked();
  const auto store = toast_store(app_.app()).get_untracked(app_.app());
  // Stops the test when the count is wrong, since front() below needs at least one toast.
  ASSERT_EQ(store.toasts.size(), 1u);
  EXPECT_EQ(toast_plain_text(*store.toasts.front().title), "File operation failed");
  // Asks for the description itself, because the fixture's helper turns a missing one into an
  // empty string and could not tell the two apart.
  EXPECT_FALSE(store.toasts.front().description.has_value());
}

TEST_F(ExplorerModel, AReadOnlyExplorerRefusesWritesButCopiesAndSearchIsLowerCasedOnce) {
  fake_->add_file("/w/foo.txt", "f");
  fake_->add_file("/w/FOObar.md", "f");
  fake_->add_file("/w/other.txt", "o");
  fake_->add_dir("/w/zdir");
  FileBrowserOptions options;
  make(options, false, " Foo ");
  // The spaces around the search text and its capital make no difference: it finds foo.txt and
  // FOObar.md but not other.txt. The folder zdir stays although its name does not match.
  EXPECT_EQ(shown(), (std::vector<std::string>{"zdir", "foo.txt", "FOObar.md"}));

  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/foo.txt"); });
  const auto before = fake_->tree();
  // Every write is tried on a read-only explorer. The paste comes after a copy, so it has paths at
  // hand and is refused for being a write, not for lack of anything to paste.
  with([](FileExplorer& x, ExplorerCx& cx) {
    duplicate_selected(x, cx);
    delete_selected(x, cx, false);
    delete_selected(x, cx, true);
    on_undo_action(x, cx);
    on_redo_action(x, cx);
    cut_or_copy(x, cx, false);
    paste(x, cx);
    drop_paths(x, cx, {"/w/foo.txt"}, "/w/zdir", true);
  });
  app_.run_until_parked();
  EXPECT_EQ(fake_->tree(), before);
  // The copy itself went through, and the refused paste did not use it up.
  EXPECT_EQ(e().clipboard->paths, (Paths{"/w/foo.txt"}));
  EXPECT_EQ(clipboard_->read_text(), "/w/foo.txt");

  // Folders-only mode hides every file.
  FileBrowserOptions folders;
  folders.directories = true;
  // A new explorer over the same disk, this time without a search, so it is the option alone that
  // hides the three files.
  make(folders, false);
  EXPECT_EQ(shown(), (std::vector<std::string>{"zdir"}));
}

TEST_F(ExplorerModel, TheSelectionLeavesOnlyWhatAFinishedListingLostAndRevealWaitsForItsRow) {
  fake_->add_dir("/w/sub");
  fake_->add_file("/w/sub/x.txt", "x");
  fake_->add_file("/w/sub/y.txt", "y");
  fake_->add_file("/w/sub/inner/z.txt", "z");
  fake_->add_dir("/w/later/deeper");
  fake_->add_file("/w/later/deeper/found.txt", "f");
  FileBrowserOptions options;
  options.multiple = true;
  make(options);
  expand("/w/sub");
  expand("/w/sub/inner");
  // Two entries of sub and one of inner, so that closing sub hides rows at two depths while their
  // paths stay selected.
  with([](FileExplorer& x, ExplorerCx& cx) {
    select_only(x, cx, "/w/sub/x.txt");
    toggle_selected(x, cx, "/w/sub/y.txt");
    toggle_selected(x, cx, "/w/sub/inner/z.txt");
  });
  const auto events = selections_.size();
  // Closing the folder keeps its entries selected, those of a folder open inside it too.
  expand("/w/sub", false);
  // A closed folder gives no news about its entries, so a missing row is no reason to drop a path;
  // no event is sent either.
  EXPECT_EQ(e().selection.size(), 3u);
  EXPECT_EQ(selections_.size(), events);
  expand("/w/sub");

  // An entry deleted elsewhere leaves once its folder's listing has finished, with one event.
  fake_->delete_entry("/w/sub/x.txt", true).detach();
  app_.run_until_parked();
  fake_->delay_path("/w/sub", 1s);
  with([](FileExplorer& x, ExplorerCx& cx) { refresh_all(x, cx); });
  // One rebuild while the new read of sub is held back by the delay: an unfinished listing must
  // not count as proof that an entry is gone.
  with([](FileExplorer& x, ExplorerCx& cx) { rebuild_rows(x, cx); });
  EXPECT_EQ(e().selection.size(), 3u) << "kept while the folder is read";
  app_.advance_clock(1s);
  settle();
  // Only x.txt is dropped; z.txt keeps its place because its own folder, inner, still lists it.
  EXPECT_EQ(e().selection, (Paths{"/w/sub/y.txt", "/w/sub/inner/z.txt"}));
  EXPECT_EQ(selections_.size(), events + 1);

  // A reveal inside closed folders opens them and takes effect once the row exists.
  with([](FileExplorer& x, ExplorerCx& cx) { reveal_path(x, cx, "/w/later/deeper/found.txt"); });
  // Neither later nor deeper has been listed, so there is no row yet and the request is kept. It
  // is cleared once found.txt has a row, after both folders have been read in turn.
  EXPECT_EQ(e().reveal, path("/w/later/deeper/found.txt"));
  settle();
  EXPECT_FALSE(e().reveal);
  EXPECT_EQ(e().cursor, path("/w/later/deeper/found.txt"));
  EXPECT_TRUE(is_expanded(e(), "/w/later/deeper"));
  EXPECT_EQ(e().scroll_reveal, row_of("/w/later/deeper/found.txt"));
}

TEST_F(ExplorerModel, CursorAndSelectionFollowTheirPathsWhenTheRowsShift) {
  fake_->add_file("/w/b.txt", "b");
  fake_->add_file("/w/c.txt", "c");
  FileBrowserOptions options;
  options.multiple = true;
  make(options);
  // Other spellings of one path find its row.
  with([](FileExplorer& x, ExplorerCx& cx) {
    // The doubled slash and the trailing one below must lead to the rows of c.txt and b.txt. The
    // last toggle puts the cursor on b.txt, which is row 0.
    select_only(x, cx, "/w//c.txt");
    toggle_selected(x, cx, "/w/b.txt/");
  });
  EXPECT_EQ(cursor_row(e()), std::optional<std::size_t>(0));
  EXPECT_EQ(rows_showing(e(), e().selection), (std::vector<bool>{true, true}));
  with([](FileExplorer& x, ExplorerCx& cx) { select_row(x, cx, 1, false); });
  EXPECT_EQ(e().cursor, path("/w/c.txt"));

  // A new first entry moves every row down: the cursor's row is found again, and the selection
  // and its events are as they were.
  with([](FileExplorer& x, ExplorerCx& cx) { select_all(x, cx); });
  // Counted after everything is selected, with the cursor on c.txt in row 1; the refresh that
  // follows must add no event.
  const auto events = selections_.size();
  fake_->add_file("/w/a.txt", "a");
  with([](FileExplorer& x, ExplorerCx& cx) { refresh_all(x, cx); });
  settle();
  EXPECT_EQ(shown(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  // The cursor is kept as a path, so c.txt is found in row 2 once a.txt stands before it. The new
  // entry is not selected, although all entries were before.
  EXPECT_EQ(cursor_row(e()), std::optional<std::size_t>(2));
  EXPECT_EQ(e().selection, (Paths{"/w/b.txt", "/w/c.txt"}));
  EXPECT_EQ(rows_showing(e(), e().selection), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(selections_.size(), events);
  ASSERT_NE(listed_entry(e(), "/w/b.txt"), nullptr);
  EXPECT_EQ(listed_entry(e(), "/w/b.txt")->name, "b.txt");
  EXPECT_EQ(listed_entry(e(), "/w/gone.txt"), nullptr);
}

TEST_F(ExplorerModel, EveryRowOfALargeListingKnowsItsLeadAndPlainPath) {
  // A listing this large is looked at and filtered in parts; rows from the first part and the
  // last agree with those of a small one.
  constexpr int kFiles = 40'000;
  fake_->add_dir("/w");
  // Five digits with leading zeros keep name order equal to number order, which makes the row of
  // every file known in advance.
  for (int i = 0; i < kFiles; ++i) fake_->add_file(fmt::format("/w/b{:05}.txt", i), "");
  for (const char* name : {"Apple.txt", "\xC3\x89t\xC3\xA9.txt", "zz.txt"}) {
    fake_->add_file(std::string("/w/") + name, "");
  }
  // One hidden entry, left out.
  fake_->add_file("/w/.hidden", "");
  make({}, false);
  // The 40,000 numbered files and the three named ones; the hidden entry is neither a row nor part
  // of any count.
  ASSERT_EQ(e().rows.size(), std::size_t{kFiles} + 3);
  // Steps of 997 look at 41 rows spread from the start to row 39,880, enough to touch parts
  // filtered separately without checking each row.
  for (std::size_t i = 0; i < e().rows.size(); i += 997) {
    EXPECT_EQ(e().rows[i].index, i);
    EXPECT_EQ(e().rows[i].count, std::size_t{kFiles} + 3);
  }
  // Apple.txt takes row 0, so file n is row n + 1: row 20,001 shows b20000.txt.
  EXPECT_EQ(row_name(e().rows[kFiles / 2 + 1]), fmt::format("b{:05}.txt", kFiles / 2));
  struct Row {
    std::size_t index;
    std::uint8_t lead;
  };
  // The lead is the lower-cased first letter, so Apple gives 'a'. Row 40,000 is the last numbered
  // file, then comes zz.txt, and the name that starts with a non-ASCII byte sorts last and gets
  // the special value.
  const Row rows[] = {{0, 'a'}, {1, 'b'}, {kFiles / 2, 'b'}, {kFiles + 1, 'z'},
                      {kFiles + 2, kLeadBeyondAscii}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row_name(e().rows[row.index]));
    EXPECT_EQ(e().rows[row.index].lead, row.lead);
    EXPECT_TRUE(e().rows[row.index].plain_path);
  }
  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w//zz.txt"); });
  // The doubled slash in the selected path must not keep it from matching a row marked as having a
  // plain path.
  EXPECT_EQ(cursor_row(e()), std::optional<std::size_t>(kFiles + 1));
}

TEST_F(ExplorerModel, OpeningAShownFolderReadsItAtOnceAndNothingElseIsRead) {
  fake_->add_dir("/w/sub/inner");
  fake_->add_file("/w/sub/x.txt", "x");
  fake_->add_file("/w/a.txt", "a");
  make();
  const std::size_t before = fake_->calls("read_dir");
  // Neither a file nor a folder inside a closed one is listed when asked to open.
  for (const char* p : {"/w/a.txt", "/w/sub/inner"}) {
    // a.txt cannot be listed, and inner has no row while sub is closed, so neither request may
    // cause a read.
    with([&](FileExplorer& x, ExplorerCx& cx) { set_expanded(x, cx, p, true); });
  }
  app_.run_until_parked();
  EXPECT_EQ(fake_->calls("read_dir"), before);
  with([](FileExplorer& x, ExplorerCx& cx) { set_expanded(x, cx, "/w/sub", true); });
  app_.run_until_parked();
  // Only the dispatcher has run since sub was opened: the read starts with the opening itself and
  // does not wait for the next frame.
  EXPECT_EQ(fake_->calls("read_dir"), before + 1) << "read before any rows are rebuilt";
  settle();
  // Inner shows as open because the earlier request was remembered although it read nothing then;
  // the one for a.txt has no effect on its row.
  EXPECT_EQ(shown(), (std::vector<std::string>{"sub/", "  inner/", "  x.txt", "a.txt"}));
}

TEST_F(ExplorerModel, AnEarlyListingShowsItsRowsAtOnceAndTheyFillInWhenTheReadEnds) {
  fake_->offer_early_listings(true);
  fake_->add_dir("/w/docs");
  fake_->add_file("/w/docs/inner.txt", "i");
  fake_->add_file("/w/b.txt", "bbb", 7);
  fake_->add_file("/w/a10.txt", "a");
  fake_->add_file("/w/a2.txt", "aa");
  // Set before the explorer is made, so its very first read of the root is the slow one; settling
  // leaves the clock alone and that read unfinished.
  fake_->delay_path("/w", 1s);
  make();
  // The read goes on; its offered entries are the rows, without sizes or times yet.
  const std::vector<std::string> names = {"docs", "a2.txt", "a10.txt", "b.txt"};
  EXPECT_EQ(shown(), names);
  ASSERT_NE(listing_slot(e(), "/w"), nullptr);
  EXPECT_TRUE(listing_slot(e(), "/w")->busy);
  // Holds values copied out of the rows, so lists taken before and after the read can be compared
  // whole.
  struct Shown {
    std::filesystem::path where;
    EntryKind kind;
    bool detailed;
    std::uint64_t size;
    std::optional<std::int64_t> modified;
    bool operator==(const Shown&) const = default;
  };
  auto rows_as_shown = [&] {
    std::vector<Shown> out;
    for (const auto& r : e().rows) {
      out.push_back(
          {r.entry->path, r.kind, r.entry->detailed, r.entry->size, r.entry->modified_ns});
    }
    return out;
  };
  // An early entry has no time at all, written {}, while a finished one below may have the time 0.
  // The path, kind and order are already final.
  EXPECT_EQ(rows_as_shown(), (std::vector<Shown>{{"/w/docs", EntryKind::Dir, false, 0, {}},
                                                 {"/w/a2.txt", EntryKind::File, false, 0, {}},
                                                 {"/w/a10.txt", EntryKind::File, false, 0, {}},
                                                 {"/w/b.txt", EntryKind::File, false, 0, {}}}));
  // What is done on early rows holds: a selection, and a folder opened (listed on its own).
  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/b.txt"); });
  expand("/w/docs");
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"docs/", "  inner.txt", "a2.txt", "a10.txt", "b.txt"}));

  app_.advance_clock(1s);
  settle();
  EXPECT_FALSE(listing_slot(e(), "/w")->busy);
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"docs/", "  inner.txt", "a2.txt", "a10.txt", "b.txt"}));
  // The sizes are the lengths of the contents, such as 3 for "bbb", and b.txt carries the time 7
  // it was added with. The folder opened on early rows is still open.
  EXPECT_EQ(rows_as_shown(), (std::vector<Shown>{{"/w/docs", EntryKind::Dir, true, 0, 0},
                                                 {"/w/docs/inner.txt", EntryKind::File, true, 1, 0},
                                                 {"/w/a2.txt", EntryKind::File, true, 2, 0},
                                                 {"/w/a10.txt", EntryKind::File, true, 1, 0},
                                                 {"/w/b.txt", EntryKind::File, true, 3, 7}}));
  EXPECT_EQ(e().selection, Paths{"/w/b.txt"});

  // A later read keeps the whole rows it has until it ends: only a first read offers entries.
  fake_->add_file("/w/c.txt", "cc");
  with([](FileExplorer& x, ExplorerCx& cx) { refresh_all(x, cx); });
  settle();
  // The one-second delay still applies, so this is the middle of the second read: the five old
  // rows stay, with their details, and c.txt is missing until the clock moves.
  EXPECT_TRUE(listing_slot(e(), "/w")->busy);
  EXPECT_EQ(shown().size(), 5u);
  EXPECT_TRUE(e().rows.back().entry->detailed);
  app_.advance_clock(1s);
  settle();
  EXPECT_EQ(shown().back(), "c.txt");
}

// A folder opened between frames: the next frame may ask for its entries before its read offers
// them, or after. Either way they are rows before the read ends, and made when they arrive.
TEST_F(ExplorerModel, OfferedEntriesAreRowsWhicheverComesFirstTheFrameOrTheOffer) {
  fake_->offer_early_listings(true);
  for (const char* folder : {"/w/docs", "/w/more"}) {
    fake_->add_dir(folder);
    fake_->add_file(std::string(folder) + "/inner.txt", "i");
    fake_->delay_path(folder, 1s);
  }
  fake_->add_file("/w/a.txt", "a");
  make();
  settle();
  // One rebuild and nothing else, so the test decides whether it comes before or after the offer.
  const auto frame = [&] { with([](FileExplorer& x, ExplorerCx& cx) { rebuild_rows(x, cx); }); };
  // The frame first: the offer itself makes the rows, no later frame needed.
  with([](FileExplorer& x, ExplorerCx& cx) { set_expanded(x, cx, "/w/docs", true); });
  frame();
  // The frame has asked for the entries but the dispatcher has not run, so docs is open and still
  // without children.
  EXPECT_EQ(shown(), (std::vector<std::string>{"docs/", "more", "a.txt"}));
  app_.run_until_parked();
  EXPECT_EQ(shown(), (std::vector<std::string>{"docs/", "  inner.txt", "more", "a.txt"}));
  // The offer first: the frame after it finds the entries kept.
  with([](FileExplorer& x, ExplorerCx& cx) { set_expanded(x, cx, "/w/more", true); });
  app_.run_until_parked();
  frame();
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"docs/", "  inner.txt", "more/", "  inner.txt", "a.txt"}));
  // The clock has not moved, so both reads are unfinished and the rows above can only come from
  // the offers.
  EXPECT_TRUE(listing_slot(e(), "/w/docs")->busy);
  EXPECT_TRUE(listing_slot(e(), "/w/more")->busy);
}

TEST_F(ExplorerModel, AReReadLargeListingIsLetGoOnceItsRowsMoveToTheNewOne) {
  // Large enough to be freed on a background thread.
  for (int i = 0; i < 5000; ++i) fake_->add_file(fmt::format("/w/f{}.txt", i), "x");
  make();
  // A weak pointer, so that the test does not itself keep the listing alive. It expires only when
  // the last shared owner has let go, the slot and the rows included.
  std::weak_ptr<const DirEntries> old = listing_slot(e(), "/w")->entries;
  ASSERT_FALSE(old.expired());
  with([](FileExplorer& x, ExplorerCx& cx) { select_only(x, cx, "/w/f7.txt"); });
  fake_->add_file("/w/new.txt", "n");
  with([](FileExplorer& x, ExplorerCx& cx) { refresh_all(x, cx); });
  settle();
  EXPECT_EQ(e().rows.size(), 5001u);
  EXPECT_TRUE(old.expired());
  // The row now points into the new listing; had rows kept entries of the old one, it could not
  // have been released.
  EXPECT_EQ(e().rows[row_of("/w/f7.txt")].entry->name, "f7.txt");
  EXPECT_EQ(e().selection, Paths{"/w/f7.txt"});
}

TEST_F(ExplorerModel, ManyWatchNoticesCauseAFewReadsAndOneAfterTheLast) {
  // Set before the explorer is made, so that the root is watched from its first listing on.
  fake_->set_capabilities({.trash = false, .watch_changes = true});
  fake_->add_dir("/w");
  make();
  // Each read of the folder takes 20 ms, and counts for a second's four while it runs.
  fake_->delay_path("/w", 20ms);
  // Taken after the first listing, so the starts recorded below are only those the changes caused.
  const auto start = fake_->calls("read_dir");
  // 200 changes a second for 5 s on the virtual clock; when each read began, in ms.
  std::vector<int> began;
  // Each step makes one file, moves the clock by 5 ms and lets the work run. A read that began in
  // step i is noted as 5 * (i + 1), the clock's time after that step.
  for (int i = 0; i < 1000; ++i) {
    fake_->create_file("/w/f" + std::to_string(i)).detach();
    app_.advance_clock(5ms);
    app_.run_until_parked();
    while (fake_->calls("read_dir") - start > began.size()) began.push_back(5 * (i + 1));
  }
  EXPECT_LE(began.size(), 4u * 5u) << "at most four reads a second, the first included";
  // The lower bound guards against the other extreme, where a steady stream of changes keeps
  // putting the read off until it ends.
  EXPECT_GE(began.size(), 15u);
  // The starts are seen at 5 ms steps.
  for (std::size_t k = 1; k < began.size(); ++k) {
    // Starts lie a quarter of a second apart. A start is noted up to one step late, so a true gap
    // of 250 ms can appear as little as 245.
    EXPECT_GE(began[k] - began[k - 1], 250 - 5) << "read " << k << " came within the gap";
  }
  for (std::size_t k = 4; k < began.size(); ++k) {
    // A read still counts while it runs, so the fifth may begin only a second after the first has
    // ended: 1000 + 20 ms from its start, less one step of 5, makes 1015.
    EXPECT_GE(began[k] - began[k - 4], 1000 + 20 - 5) << "five reads touched one second at " << k;
  }
  // Changes made after the last read began are still waiting for one; a second is longer than the
  // gap and the 20 ms of the read together.
  app_.advance_clock(1s);
  settle();
  EXPECT_EQ(e().rows.size(), 1000u) << "the last change is read";
}

}  // namespace
}  // namespace vorl::components
