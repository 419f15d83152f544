/*
 * Checks the requests, the two history stacks and the events of FileOperations against a fake file
 * system, after a few tests of the label, folder and name helpers. The FileOps fixture owns the
 * app, the fake and the entity; its run() starts a request inside an update of the entity, lets
 * the app work until it rests and hands back the result. Failure messages and changed folders
 * arrive through one subscription and pile up over a test. Failures, delays and capabilities are
 * set on the fake before the request they are meant for. Delayed calls wait for the test clock, so
 * tests with delays advance it themselves instead of using run().
 */
#include "ui-library/components/files/ops/file_operations.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "ui-library/components/files/ops/file_jobs.h"
#include "ui-library/components/files/testing/fake_file_system.h"

namespace vorl::components {
namespace {

using std::filesystem::path;
using testing::FakeFileSystem;
using Paths = std::vector<path>;

// Exactly one path gives the bare verb; other counts, 0 included, are spelt out.
TEST(FileOperationsLabels, CountsThePathsGiven) {
  EXPECT_EQ(operation_label("Copy", 1), "Copy");
  EXPECT_EQ(operation_label("Copy", 3), "Copy 3 Items");
  EXPECT_EQ(operation_label("Delete", 0), "Delete 0 Items");
  std::vector<FileChange> changes = {CreatedChange{"/a/x", false, {}}, MovedChange{"/a/y", "/b/y"},
                                     CopiedChange{"/b/z", "/c/z", {}}, TrashedChange{"/c/w", {}},
                                     CreatedChange{"/", true, {}}};
  // The move adds the folders of both its ends, /a and /b. "/" lies in no folder, so the last
  // change adds nothing.
  EXPECT_EQ(affected_folders(changes), (Paths{"/a", "/b", "/c"}));
}

// Paths are compared by their components: closing and doubled slashes make no difference, but
// nothing is resolved, so "/a/b/../c" stays apart from "/a/c".
TEST(FileOperationsLabels, AffectedFoldersOnceHoweverTheyAreSpelt) {
  struct Case {
    Paths trashed;
    Paths folders;
  };
  // In the second case "x" has no folder and adds none, while "/a/.." is an entry named ".."
  // inside /a.
  const Case cases[] = {
      {{"/a/x", "/a/y/", "/a//z", "/a/x"}, {"/a"}},
      {{"/x", "/a/..", "x", "/c/d/..", "/c/d/e"}, {"/", "/a", "/c/d"}},
      // "." and ".." are components: past a link only the disk says where "b/.." is.
      {{"/a/b/x", "/a/c/x", "/a/b/y", "/a/b/../c/z", "/a/./y"},
       {"/a/b", "/a/c", "/a/b/../c", "/a/."}},
  };
  for (const auto& c : cases) {
    std::vector<FileChange> changes;
    for (const auto& p : c.trashed) changes.push_back(TrashedChange{p, {}});
    EXPECT_EQ(affected_folders(changes), c.folders) << c.trashed.front();
  }
  // A large move between two folders names each once, in order of first appearance.
  std::vector<FileChange> moves;
  // 2000 mentions of two folders must come down to two.
  for (int i = 0; i < 1000; ++i) {
    moves.push_back(MovedChange{"/a/f" + std::to_string(i), "/b/f" + std::to_string(i)});
  }
  EXPECT_EQ(affected_folders(moves), (Paths{"/a", "/b"}));
}

// Each call also puts the name it returns into the set. That is why the same question asked twice
// gives "notes copy.txt" and then "notes copy 2.txt".
TEST(UniqueName, FindsFreeNamesAndKeepsBytes) {
  NameSet names = {"notes.txt"};
  EXPECT_EQ(unique_name(names, "notes.txt", NameStyle::Copy), "notes copy.txt");
  EXPECT_EQ(unique_name(names, "notes.txt", NameStyle::Copy), "notes copy 2.txt");
  // Taken although it is spelt differently: names clash without regard to case. The style decides
  // the suffix, a bare number for a move.
  EXPECT_EQ(unique_name(names, "Notes.TXT", NameStyle::Move), "Notes 2.TXT");
  // Free, so it comes back unchanged and is taken from then on. In the next call its leading dot
  // does not start an extension, so " copy" goes to the end.
  EXPECT_EQ(unique_name(names, ".profile", NameStyle::Copy), ".profile");
  EXPECT_EQ(unique_name(names, ".profile", NameStyle::Copy), ".profile copy");

  // The set holds keys, not names as spelt, so a name put in by hand has to go through name_key()
  // unless it already is its own key.
  NameSet raw = {name_key("caf\xE9.txt")};
  EXPECT_EQ(unique_name(raw, "caf\xE9.txt", NameStyle::Copy), "caf\xE9 copy.txt");
}

// Each test gets a fresh app, fake and history.
class FileOps : public ::testing::Test {
 protected:
  FileOps() {
    fake_ = std::make_shared<FakeFileSystem>(app_.app().background());
    ops_.emplace(app_.app().new_entity<FileOperations>(FileOperations(fake_)));
    // Every event is noted in the order it comes, so a test can compare the whole vector and also
    // catch an event too many.
    subscription_ = app_.app().subscribe<FileOperationsEvent>(
        *ops_, [this](const auto&, const FileOperationsEvent& e, fw::App&) {
          if (auto* f = std::get_if<FileOperationsFailed>(&e)) failures_.push_back(f->message);
          if (auto* c = std::get_if<FileOperationsChanged>(&e)) changed_.push_back(c->folders);
        });
  }

  // Starts a request inside an update of the entity and runs it to its end.
  template <class F>
  auto run(F request) {
    // The task is made inside the update but finishes only as the app runs. A request still
    // waiting for the clock fails the check below.
    auto task =
        ops_->update(app_.app(), [&](FileOperations& ops, Ops& cx) { return request(ops, cx); });
    app_.run_until_parked();
    EXPECT_TRUE(task.is_finished());
    return task.get();
  }
  // Undo and redo hand back no task; what they did shows in the stacks, the events and the fake.
  void undo_now() {
    ops_->update(app_.app(), [](FileOperations& ops, Ops& cx) { undo(ops, cx); });
    app_.run_until_parked();
  }
  void redo_now() {
    ops_->update(app_.app(), [](FileOperations& ops, Ops& cx) { redo(ops, cx); });
    app_.run_until_parked();
  }
  const FileOperations& ops() { return ops_->read(app_.app()); }
  std::vector<std::string> labels(const std::vector<UndoEntry>& stack) {
    std::vector<std::string> out;
    for (auto& e : stack) out.push_back(e.label);
    return out;
  }

  // Declared first, so it exists before the members built from it and is destroyed after them.
  fw::TestApp app_;
  std::shared_ptr<FakeFileSystem> fake_;
  // Optional so that a test can let go of the entity while a job is still running.
  std::optional<fw::Entity<FileOperations>> ops_;
  fw::Subscription subscription_;
  std::vector<std::string> failures_;
  std::vector<Paths> changed_;
};

TEST_F(FileOps, HistoryMovesBetweenTheStacks) {
  fake_->add_dir("/w");
  undo_now();  // nothing to undo
  redo_now();
  EXPECT_TRUE(ops().undo_stack.empty());

  auto made = run([](auto& ops, auto& cx) { return create_entry(ops, cx, "/w", "New", true); });
  EXPECT_EQ(made, path("/w/New"));
  EXPECT_EQ(labels(ops().undo_stack), std::vector<std::string>{"New Folder"});
  // Only one event so far: the undo and redo on empty stacks reported nothing.
  EXPECT_EQ(changed_, (std::vector<Paths>{{"/w"}}));

  undo_now();  // no Trash: the empty folder is removed for good
  EXPECT_FALSE(fake_->exists("/w/New"));
  EXPECT_TRUE(ops().undo_stack.empty());
  EXPECT_EQ(labels(ops().redo_stack), std::vector<std::string>{"New Folder"});

  // A request that changes nothing leaves the redo stack alone.
  fake_->add_file("/w/a.txt", "a");
  // The new name equals the old one, so the request succeeds without a change to record.
  run([](auto& ops, auto& cx) { return rename_entry(ops, cx, "/w/a.txt", "a.txt"); });
  EXPECT_EQ(ops().redo_stack.size(), 1u);
  // A permanent delete is not recorded.
  fake_->add_file("/w/gone.txt", "g");
  run([](auto& ops, auto& cx) { return delete_entries(ops, cx, {"/w/gone.txt"}, true); });
  EXPECT_EQ(ops().redo_stack.size(), 1u);
  EXPECT_TRUE(ops().undo_stack.empty());

  redo_now();
  EXPECT_TRUE(fake_->is_dir("/w/New"));
  EXPECT_EQ(labels(ops().undo_stack), std::vector<std::string>{"New Folder"});
  EXPECT_TRUE(ops().redo_stack.empty());

  undo_now();
  EXPECT_EQ(ops().redo_stack.size(), 1u);
  // The undo before this put "New Folder" back on the redo stack, so there is something for the
  // rename to empty.
  run([](auto& ops, auto& cx) { return rename_entry(ops, cx, "/w/a.txt", "b.txt"); });
  EXPECT_TRUE(ops().redo_stack.empty());  // a fresh change empties it
  EXPECT_EQ(labels(ops().undo_stack), std::vector<std::string>{"Rename"});
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(ops().running, 0u);
}

// The name is checked before the file system is asked for anything, which the call count of 0
// proves. The error reaches both the caller and the subscribers.
TEST_F(FileOps, InvalidNamesTouchNothing) {
  fake_->add_dir("/w");
  auto bad = run([](auto& ops, auto& cx) { return create_entry(ops, cx, "/w", "a:b", false); });
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "A name cannot contain any of < > : \" | ? *");
  EXPECT_EQ(failures_, std::vector<std::string>{bad.error().message});
  EXPECT_EQ(fake_->calls(), 0u);
}

TEST_F(FileOps, CopiesAndMovesChooseFreeNames) {
  fake_->add_file("/a/x", "from a");
  fake_->add_file("/b/x", "from b");
  fake_->add_dir("/t");
  // Both sources are named "x", so the second one must see the name that the first has just taken
  // in the same request.
  auto copies = run([](auto& ops, auto& cx) {
    return copy_entries(ops, cx, {"/a/x", "/b/x"}, "/t");
  });
  EXPECT_EQ(copies, (Paths{"/t/x", "/t/x copy"}));
  EXPECT_EQ(fake_->content("/t/x copy"), "from b");
  EXPECT_EQ(labels(ops().undo_stack), std::vector<std::string>{"Copy 2 Items"});

  fake_->add_file("/d/a.txt", "a");
  auto dup1 = run([](auto& ops, auto& cx) { return duplicate_entries(ops, cx, {"/d/a.txt"}); });
  auto dup2 = run([](auto& ops, auto& cx) { return duplicate_entries(ops, cx, {"/d/a.txt"}); });
  EXPECT_EQ(dup1, (Paths{"/d/a copy.txt"}));
  EXPECT_EQ(dup2, (Paths{"/d/a copy 2.txt"}));

  // "/" has no name to build a copy's name from and is passed over. The label still counts the two
  // paths given, though one copy was made.
  auto root = run([](auto& ops, auto& cx) {
    return duplicate_entries(ops, cx, {"/", "/d/a.txt"});
  });
  EXPECT_EQ(root, (Paths{"/d/a copy 3.txt"}));
  EXPECT_EQ(ops().undo_stack.back().label, "Duplicate 2 Items");

  fake_->add_file("/m/x", "moved");
  // In /t the names "x" and "x copy" are taken, so the entry from /m becomes "x 2".
  auto moved = run([](auto& ops, auto& cx) {
    return move_entries(ops, cx, {"/m/x", "/t/x"}, "/t");
  });
  EXPECT_EQ(moved, (Paths{"/t/x 2"}));  // the entry already in /t is left alone
  EXPECT_EQ(ops().undo_stack.back().changes.size(), 1u);
}

TEST_F(FileOps, RefusesToPutAFolderIntoItself) {
  fake_->add_file("/w/first.txt", "1");
  fake_->add_dir("/w/src/sub");
  fake_->add_dir("/t");
  // Entries are handled in the order given: first.txt is already moved when src is refused. The
  // request fails as a whole, yet that one move can be undone.
  auto moved = run([](auto& ops, auto& cx) {
    return move_entries(ops, cx, {"/w/first.txt", "/w/src"}, "/w/src/sub");
  });
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().message, "Cannot move src into itself");
  EXPECT_TRUE(fake_->exists("/w/src/sub/first.txt"));  // done before it, and recorded
  EXPECT_EQ(ops().undo_stack.back().changes.size(), 1u);

  auto copied =
      run([](auto& ops, auto& cx) { return copy_entries(ops, cx, {"/w/src"}, "/w/src"); });
  EXPECT_EQ(copied.error().message, "Cannot copy src into itself");

  // Through a link that leads into the copied folder.
  fake_->add_link("/t/way-in", "/w/src/sub");
  auto linked =
      run([](auto& ops, auto& cx) { return copy_entries(ops, cx, {"/w/src"}, "/t/way-in"); });
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().message, "Cannot copy src into itself");

  // A move takes the link itself, so it may go into the folder it leads to.
  fake_->add_link("/w/to-t", "/t");
  auto link_moved =
      run([](auto& ops, auto& cx) { return move_entries(ops, cx, {"/w/to-t"}, "/t"); });
  EXPECT_EQ(link_moved, (Paths{"/t/to-t"})) << (link_moved ? "" : link_moved.error().message);
}

TEST_F(FileOps, AJobFailingOnItsThirdEntryRecordsTheFirstTwo) {
  fake_->set_capabilities({.trash = true, .watch_changes = true, .restore = true});
  for (auto p : {"/w/1", "/w/2", "/w/3"}) fake_->add_file(p, p);
  fake_->fail_path("/w/3", other_error("disk on fire"));
  run([](auto& ops, auto& cx) { return delete_entries(ops, cx, {"/w/1", "/w/2", "/w/3"}, false); });
  ASSERT_EQ(ops().undo_stack.size(), 1u);
  EXPECT_EQ(ops().undo_stack[0].changes.size(), 2u);
  // The label tells what was asked for, three items, while the changes hold the two that were
  // done.
  EXPECT_EQ(ops().undo_stack[0].label, "Delete 3 Items");
  EXPECT_EQ(failures_, std::vector<std::string>{"disk on fire"});
}

TEST_F(FileOps, AFolderThatCannotBeListedTakesNothingAndEarlierCopiesStay) {
  fake_->add_file("/a/x", "x");
  fake_->add_file("/b/y", "y");
  // A free name can be chosen only from the folder's listing, so this failure comes before /b/y is
  // touched.
  fake_->fail_path("/b", other_error("unreadable"));
  auto copies =
      run([](auto& ops, auto& cx) { return duplicate_entries(ops, cx, {"/a/x", "/b/y"}); });
  ASSERT_FALSE(copies.has_value());
  EXPECT_EQ(copies.error().message, "unreadable");
  EXPECT_TRUE(fake_->exists("/a/x copy"));
  EXPECT_FALSE(fake_->exists("/b/y copy"));
  ASSERT_EQ(ops().undo_stack.size(), 1u);
  EXPECT_EQ(ops().undo_stack[0].changes.size(), 1u);

  // The destination cannot be listed either. Nothing was moved, so no second entry joins the undo
  // stack.
  auto moved = run([](auto& ops, auto& cx) { return move_entries(ops, cx, {"/a/x"}, "/b"); });
  ASSERT_FALSE(moved.has_value());
  EXPECT_TRUE(fake_->exists("/a/x"));
  EXPECT_EQ(ops().undo_stack.size(), 1u);
  EXPECT_EQ(failures_, (std::vector<std::string>{"unreadable", "unreadable"}));
}

TEST_F(FileOps, UndoOfATrashDeleteRestoresInReverseOrder) {
  fake_->set_capabilities({.trash = true, .watch_changes = true, .restore = true});
  for (auto p : {"/w/1", "/w/2", "/w/3"}) fake_->add_file(p, p);
  run([](auto& ops, auto& cx) { return delete_entries(ops, cx, {"/w/1", "/w/2", "/w/3"}, false); });
  EXPECT_EQ(fake_->trash_size(), 3u);
  // The first one cannot come back: the later ones are restored before it is tried.
  fake_->fail_path("/w/1", other_error("stuck"));
  // Undo takes the changes from last to first: /w/3, /w/2, then /w/1, which fails.
  undo_now();
  EXPECT_TRUE(fake_->exists("/w/3"));
  EXPECT_TRUE(fake_->exists("/w/2"));
  EXPECT_FALSE(fake_->exists("/w/1"));
  EXPECT_EQ(failures_,
            std::vector<std::string>{"stuck"});
  // An undo that fails part way is dropped from the history; it neither stays to be undone again
  // nor becomes a redo.
  EXPECT_TRUE(ops().undo_stack.empty());
  EXPECT_TRUE(ops().redo_stack.empty());
}

TEST_F(FileOps, RedoOfACopyWhoseNameIsTakenLeavesTheHistory) {
  fake_->add_file("/a/x", "x");
  fake_->add_dir("/t");
  run([](auto& ops, auto& cx) { return copy_entries(ops, cx, {"/a/x"}, "/t"); });
  undo_now();
  EXPECT_FALSE(fake_->exists("/t/x"));
  fake_->add_file("/t/x", "someone else's");
  // Redo aims at the very path recorded. It does not look for another free name, and it must not
  // overwrite the file that took the place.
  redo_now();
  EXPECT_EQ(failures_, std::vector<std::string>{
                           "/t/x already exists"});
  EXPECT_EQ(fake_->content("/t/x"), "someone else's");
  EXPECT_TRUE(ops().undo_stack.empty());
  EXPECT_TRUE(ops().redo_stack.empty());
}

TEST_F(FileOps, CaseOnlyRenameGoesThroughAHiddenNameAndComesBackOnFailure) {
  fake_->add_file("/w/Notes.txt", "n");
  auto renamed =
      run([](auto& ops, auto& cx) { return rename_entry(ops, cx, "/w/Notes.txt", "notes.txt"); });
  EXPECT_EQ(renamed, path("/w/notes.txt"));
  EXPECT_EQ(fake_->stored_path("/w/notes.txt"), path("/w/notes.txt"));
  // One rename to the hidden name and one from there to the new spelling.
  EXPECT_EQ(fake_->calls("rename"), 2u);

  // The second step fails: the entry gets its old name back instead of staying hidden.
  std::size_t before = fake_->calls();
  // Calls of every kind are counted together, so before + 2 is the second call the next request
  // makes.
  fake_->fail_call(before + 2, other_error("busy"));
  auto failed =
      run([](auto& ops, auto& cx) { return rename_entry(ops, cx, "/w/notes.txt", "NOTES.txt"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "busy");
  EXPECT_EQ(fake_->stored_path("/w/notes.txt"), path("/w/notes.txt"));
  EXPECT_FALSE(fake_->exists("/w/.notes.txt.renaming"));

  // The hidden name holds the name as text; when neither step on from it succeeds, the entry is
  // left there and the message says so.
  fake_->add_file("/w/R\xFFport.txt", "r");
  // 0xFF cannot occur in UTF-8, so as text it becomes the replacement character, the bytes EF BF
  // BD. Failing this path blocks both the step on to the new name and the step back.
  fake_->fail_path("/w/.R\xEF\xBF\xBDport.txt.renaming", other_error("busy"));
  auto stuck = run([](auto& ops, auto& cx) {
    return rename_entry(ops, cx, "/w/R\xFFport.txt", "r\xFFport.txt");
  });
  ASSERT_FALSE(stuck.has_value());
  EXPECT_EQ(fake_->stored_path("/w/.R\xEF\xBF\xBDport.txt.renaming"),
            path("/w/.R\xEF\xBF\xBDport.txt.renaming"));
  EXPECT_FALSE(fake_->exists("/w/R\xFFport.txt"));
  // The message has to name the odd place, or the user could not find the entry again.
  EXPECT_NE(stuck.error().message.find("was left as"), std::string::npos) << stuck.error().message;
}

// A Trash that cannot give entries back leaves nothing to undo.
TEST_F(FileOps, ATrashWithoutRestoreRecordsNoChange) {
  // Recording the delete would offer an undo that could not be carried out.
  fake_->set_capabilities({.trash = true, .watch_changes = true, .restore = false});
  fake_->add_file("/w/a.txt", "a");
  auto deleted =
      run([](auto& ops, auto& cx) { return delete_entries(ops, cx, {"/w/a.txt"}, false); });
  EXPECT_TRUE(deleted.has_value());
  EXPECT_FALSE(fake_->exists("/w/a.txt"));
  EXPECT_TRUE(ops().undo_stack.empty());
}

TEST_F(FileOps, WithoutATrashUndoLeavesAChangedEntryInPlace) {
  fake_->add_dir("/w");
  run([](auto& ops, auto& cx) { return create_entry(ops, cx, "/w", "New Folder", true); });
  // Undoing the creation would here mean removing the folder for good, so anything put into it
  // since has to stop the undo.
  fake_->add_file("/w/New Folder/work.txt", "hours of work");
  undo_now();
  EXPECT_EQ(failures_, std::vector<std::string>{
                           "New Folder has changed since; it was left in place."});
  EXPECT_EQ(fake_->content("/w/New Folder/work.txt"), "hours of work");
}

TEST_F(FileOps, JobsLandInTheHistoryInTheOrderTheyFinish) {
  fake_->add_dir("/w");
  fake_->delay_path("/w/slow", std::chrono::seconds(2));
  fake_->delay_path("/w/fast", std::chrono::seconds(1));
  auto slow = ops_->update(app_.app(), [](FileOperations& ops, Ops& cx) {
    return create_entry(ops, cx, "/w", "slow", false);
  });
  auto fast = ops_->update(app_.app(), [](FileOperations& ops, Ops& cx) {
    return create_entry(ops, cx, "/w", "fast", false);
  });
  app_.run_until_parked();
  // Both jobs wait on the clock at the same time; neither holds the other up.
  EXPECT_EQ(ops().running, 2u);
  // Every call on a delayed path waits (the create and the look at what it made).
  app_.advance_clock(std::chrono::seconds(5));
  // Two waits each make 4 seconds for "slow" and 2 for "fast". The 5 seconds cover both, and
  // "fast" is recorded first although it was started second.
  app_.run_until_parked();
  ASSERT_EQ(ops().undo_stack.size(), 2u);
  EXPECT_EQ(std::get<CreatedChange>(ops().undo_stack[0].changes[0]).path, path("/w/fast"));
  EXPECT_EQ(std::get<CreatedChange>(ops().undo_stack[1].changes[0]).path, path("/w/slow"));
  EXPECT_EQ(ops().running, 0u);
}

TEST_F(FileOps, ClosingTheOwnerMidJobRecordsNothing) {
  fake_->add_dir("/w");
  fake_->delay_path("/w/late", std::chrono::seconds(1));
  auto task = ops_->update(app_.app(), [](FileOperations& ops, Ops& cx) {
    return create_entry(ops, cx, "/w", "late", false);
  });
  app_.run_until_parked();
  // The subscription and the fixture's handle are given up while the create still waits, so the
  // job comes back to an owner that is gone.
  subscription_ = {};
  ops_.reset();
  app_.advance_clock(std::chrono::seconds(2));
  app_.run_until_parked();
  ASSERT_TRUE(task.is_finished());
  // The task still finishes, but with an error: the file was made and no history was left to
  // record it in.
  auto result = task.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(fake_->exists("/w/late"));  // the file-system work itself was done
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace vorl::components
