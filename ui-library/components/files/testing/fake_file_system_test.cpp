/*
 * Drives the fake file system through its capabilities, injected failures, trash and folder
 * watches. Content is set up with direct calls such as add_file, while the operations under test
 * return tasks that the fixture runs on the test app. gtest builds a fresh fixture for each test,
 * so capabilities, failures and call counts do not carry over.
 */
#include "ui-library/components/files/testing/fake_file_system.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"

namespace vorl::components::testing {
namespace {

using std::filesystem::path;

class Fake : public ::testing::Test {
 protected:
  template <class T>
  T run(fw::Task<T> task) {
    auto spawned = app_.app().foreground().spawn(std::move(task));
    app_.run_until_parked();
    return spawned.get();
  }
  fw::TestApp app_;
  // Built from the background executor of app_, so app_ has to stay declared first.
  FakeFileSystem fake_{app_.app().background()};
};

TEST_F(Fake, StartsCaseInsensitiveWithoutATrash) {
  EXPECT_EQ(fake_.capabilities(),
            (FileSystemCapabilities{
                .trash = false, .watch_changes = true, .restore = false, .case_sensitive = false}));
  fake_.add_file("/w/Notes.txt", "n");
  EXPECT_TRUE(fake_.exists("/W/NOTES.TXT"));
  auto refused = run(fake_.delete_entry("/w/Notes.txt", false));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(fake_.exists("/w/Notes.txt"));

  fake_.set_capabilities({.trash = true, .restore = true, .case_sensitive = true});
  EXPECT_FALSE(fake_.exists("/w/notes.txt"));
  EXPECT_TRUE(fake_.exists("/w/Notes.txt"));
}

TEST_F(Fake, InjectsFailuresAndCountsCalls) {
  fake_.add_dir("/w");
  // Calls are numbered from 1 and add_dir does not count, so the second create_file is the one
  // that fails.
  fake_.fail_call(2, other_error("second call"));
  EXPECT_TRUE(run(fake_.create_file("/w/a")).has_value());
  EXPECT_EQ(run(fake_.create_file("/w/b")).error().message, "second call");
  fake_.fail_path("/w/a", other_error("that path"));
  EXPECT_EQ(run(fake_.read("/w/a")).error().message, "that path");
  fake_.clear_failures();
  EXPECT_EQ(run(fake_.read("/w/a")), std::string());
  EXPECT_EQ(fake_.calls("create_file"), 2u);
  // A read is counted under "read_limited". Failed calls count too: 2 creations and 2 reads make
  // the 4 below.
  EXPECT_EQ(fake_.calls("read_limited"), 2u);
  EXPECT_EQ(fake_.calls(), 4u);
  EXPECT_EQ(fake_.tree(), (std::vector<std::string>{"/w/", "/w/a"}));
}

TEST_F(Fake, TrashKeepsEachDeletionAndRestoresTheRecordedOne) {
  fake_.set_capabilities({.trash = true, .watch_changes = true, .restore = true});
  fake_.add_file("/w/p", "first");
  auto first = run(fake_.delete_entry("/w/p", false));
  fake_.add_file("/w/p", "second");
  ASSERT_TRUE(run(fake_.delete_entry("/w/p", false)).has_value());
  // Both deletions came from /w/p, so the path alone is ambiguous; the record returned by the
  // first deletion picks "first".
  ASSERT_TRUE(run(fake_.restore_from_trash("/w/p", *first)).has_value());
  EXPECT_EQ(fake_.content("/w/p"), "first");
  EXPECT_EQ(run(fake_.restore_from_trash("/w/p", std::nullopt)).error().message,
            "/w/p already exists");
  EXPECT_EQ(fake_.trash_size(), 1u);
}

TEST_F(Fake, WatchesReportChangesOfTheFolder) {
  fake_.add_dir("/w/sub");
  auto watch = fake_.watch("/w");
  ASSERT_TRUE(watch.handle);
  ASSERT_TRUE(run(fake_.create_file("/w/sub/deeper")).has_value());
  EXPECT_FALSE(watch.changes.try_recv().has_value());  // not recursive
  ASSERT_TRUE(run(fake_.create_file("/w/x")).has_value());
  // The event names the watched folder, not the new file /w/x.
  EXPECT_EQ(watch.changes.try_recv(), std::vector<path>{"/w"});
  EXPECT_FALSE(fake_.watch("/missing").handle);
}

}  // namespace
}  // namespace vorl::components::testing
