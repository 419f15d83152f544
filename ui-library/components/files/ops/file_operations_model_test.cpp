// No data is lost, whatever fails: random operations, undos and redos on a real folder, with
// failures injected at random calls, checked after every step.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "framework/app/test_app.h"
#include "ui-library/components/files/fs/local_file_system.h"
#include "ui-library/components/files/ops/file_operations.h"
#include "ui-library/components/files/testing/trash_scratch.h"

namespace vorl::components {
namespace {

namespace fs = std::filesystem;
using fs::path;

// Forwards to the real file system, failing a random share of the calls before they start.
class FailingFileSystem final : public FileSystem {
 public:
  // `share` is a probability, so it must lie between 0 and 1. For a given seed the run of failures
  // is fixed by the order of the calls.
  FailingFileSystem(std::shared_ptr<FileSystem> inner, std::uint32_t seed, double share)
      : inner_(std::move(inner)), rng_(seed), share_(share) {}

  // Each override hands over its inner call as a lambda, so a call chosen to fail is not even
  // started. The lambda runs before fail_or returns, which is why it may capture the arguments by
  // reference.
  FsTask<std::vector<DirEntry>> read_dir(const path& dir) override {
    return fail_or<std::vector<DirEntry>>([&] { return inner_->read_dir(dir); });
  }
  FsTask<DirEntry> metadata(const path& p) override {
    return fail_or<DirEntry>([&] { return inner_->metadata(p); });
  }
  FsTask<std::string> read_limited(const path& p, std::uint64_t n) override {
    return fail_or<std::string>([&] { return inner_->read_limited(p, n); });
  }
  FsTask<void> write(const path& p, std::string bytes) override {
    return fail_or<void>([&] { return inner_->write(p, std::move(bytes)); });
  }
  FsTask<void> create_file(const path& p) override {
    return fail_or<void>([&] { return inner_->create_file(p); });
  }
  FsTask<void> create_dir(const path& p) override {
    return fail_or<void>([&] { return inner_->create_dir(p); });
  }
  FsTask<void> rename(const path& a, const path& b) override {
    return fail_or<void>([&] { return inner_->rename(a, b); });
  }
  FsTask<void> copy(const path& a, const path& b) override {
    return fail_or<void>([&] { return inner_->copy(a, b); });
  }
  FsTask<std::optional<TrashedItem>> delete_entry(const path& p, bool permanently) override {
    return fail_or<std::optional<TrashedItem>>(
        [&] { return inner_->delete_entry(p, permanently); });
  }
  FsTask<void> restore_from_trash(const path& p, std::optional<TrashedItem> item) override {
    return fail_or<void>([&] { return inner_->restore_from_trash(p, item); });
  }
  FsTask<path> canonical(const path& p) override {
    return fail_or<path>([&] { return inner_->canonical(p); });
  }
  // These two return plain values with no FsResult to carry an error, so they are passed on
  // without a draw.
  FolderWatch watch(const path& dir) override { return inner_->watch(dir); }
  FileSystemCapabilities capabilities() const override { return inner_->capabilities(); }

 private:
  template <class T, class F>
  FsTask<T> fail_or(F call) {
    // Decided once per call, before the inner file system is asked: an injected failure leaves the
    // disk as it was.
    if (std::bernoulli_distribution(share_)(rng_)) {
      return FsTask<T>::ready(FsResult<T>(std::unexpected(other_error("injected failure"))));
    }
    return call();
  }

  std::shared_ptr<FileSystem> inner_;
  // Advanced by every call that can fail and guarded by no lock, so such calls must not overlap.
  std::mt19937 rng_;
  double share_;
};

// Every regular file below `root` by path, with its bytes.
std::map<path, std::string> files_below(const path& root) {
  std::map<path, std::string> out;
  // With the error code a root that does not exist gives an empty map instead of an exception.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // is_regular_file() follows links, so a link to a file would otherwise be counted as a second
    // holder of its target's bytes.
    if (it->is_symlink()) continue;
    if (it->is_regular_file()) out[it->path()] = *vorl::testing::read_file(it->path());
  }
  return out;
}

// The parameter is the seed, used both for the choice of operations and for the injected failures.
class NoDataLoss : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(NoDataLoss, UnderRandomOperationsAndFailures) {
  testing::TrashScratch scratch;
  fw::TestApp app;
  const path work = scratch.work();
  auto local = std::make_shared<LocalFileSystem>(app.app().background());
  auto failing = std::make_shared<FailingFileSystem>(local, GetParam(), 0.08);
  auto ops = app.app().new_entity<FileOperations>(FileOperations(failing));
  // Anything that is not a Changed event counts as failed.
  int changed = 0;
  int failed = 0;
  auto events = app.app().subscribe<FileOperationsEvent>(
      ops, [&](const auto&, const FileOperationsEvent& e, fw::App&) {
        ++(std::holds_alternative<FileOperationsChanged>(e) ? changed : failed);
      });
  // Seeded alike but separate from the generator in the failing file system, so drawing a failure
  // uses up none of the draws that choose operations.
  std::mt19937 rng(GetParam());
  // Gives an index from 0 to n - 1. `n` must be at least 1, since 0 - 1 wraps round to the largest
  // size_t.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };

  std::set<std::string> contents;  // every content ever written; none may vanish
  // Shared by contents and names. The number makes each content distinct, so a lost file cannot
  // hide behind another one with the same bytes.
  int next = 0;
  for (int step = 0; step < 600; ++step) {
    std::vector<path> entries;
    // `work` itself is in the list, so any_folder() has something to pick even when the folder is
    // empty.
    std::vector<path> folders = {work};
    for (auto& e : fs::recursive_directory_iterator(work)) {
      entries.push_back(e.path());
      // is_directory() follows links, hence the second test: a link to a folder is an entry but no
      // destination.
      if (e.is_directory() && !e.is_symlink()) folders.push_back(e.path());
    }
    auto any_entry = [&] { return entries[pick(entries.size())]; };
    auto any_folder = [&] { return folders[pick(folders.size())]; };
    int action = static_cast<int>(pick(9));
    // Actions 1 to 6 are turned into a write when there is nothing to act on, as any_entry() would
    // call pick(0). Undo (7) and redo (8) need no entry.
    if (entries.empty() && action < 7) action = 0;
    std::string label;
    // The update only starts the job. Its task is detached because the outcome is judged from the
    // events and the disk, not from the result.
    ops.update(app.app(), [&](FileOperations& o, Ops& cx) {
      switch (action) {
        case 0: {  // the user writes a file (outside the history)
          std::string content = "content-" + std::to_string(next++) + std::string(pick(5000), 'x');
          // Written straight to the disk, so no failure is injected here. `next` has already moved
          // on: the first file is "f1" and holds "content-0" with its padding.
          vorl::testing::write_file(any_folder() / ("f" + std::to_string(next)), content);
          contents.insert(content);
          break;
        }
        case 1:
          create_entry(o, cx, any_folder(), "d" + std::to_string(next++), true).detach();
          break;
        case 2:
          rename_entry(o, cx, any_entry(), "r" + std::to_string(next++)).detach();
          break;
        case 3:
          // The picks may name the same entry twice, or a folder and something inside it, and the
          // destination may lie inside either. Such requests may be refused but must lose nothing.
          move_entries(o, cx, {any_entry(), any_entry()}, any_folder()).detach();
          break;
        case 4:
          copy_entries(o, cx, {any_entry()}, any_folder()).detach();
          break;
        case 5:
          duplicate_entries(o, cx, {any_entry()}).detach();
          break;
        // Not permanent: a permanent delete would rightly remove a content and break the check
        // below.
        case 6:
          delete_entries(o, cx, {any_entry()}, false).detach();
          break;
        case 7:
          undo(o, cx);
          break;
        default:
          redo(o, cx);
          break;
      }
    });
    // The job has to come to rest before the disk is read, or its staging files would be taken for
    // leftovers.
    app.run_until_parked();

    auto on_disk = files_below(work);
    auto in_trash = files_below(scratch.home_trash() / "files");
    std::set<std::string> present;
    for (auto& [p, bytes] : on_disk) {
      std::string name = p.filename().string();
      ASSERT_FALSE(name.starts_with(".velpra-copy-")) << "staging left at step " << step;
      ASSERT_FALSE(name.ends_with(".tmp") || name.ends_with(".renaming")) << p;
      // Nothing partial under a final name: every file holds one whole content.
      ASSERT_TRUE(bytes.empty() || contents.contains(bytes)) << p << " at step " << step;
      present.insert(bytes);
    }
    // A content in the Trash still counts as kept. These files are not checked for their names or
    // for being whole.
    for (auto& [p, bytes] : in_trash) present.insert(bytes);
    // One surviving holder is enough, however many copies were made. The twelve characters printed
    // on a loss cover "content-" and up to four digits of its number.
    for (const auto& c : contents) {
      ASSERT_TRUE(present.contains(c)) << "lost " << c.substr(0, 12) << " at step " << step;
    }
  }
  // Jobs that ended in an injected failure must have been counted down as well.
  EXPECT_EQ(ops.read(app.app()).running, 0u);
  // The run did real work and met real failures.
  EXPECT_GT(changed, 100);
  EXPECT_GT(failed, 20);
}

// Names that are not UTF-8 keep their bytes through copies, moves and the Trash.
TEST(FileOperationsOnDisk, NamesKeepTheirBytes) {
  testing::TrashScratch scratch;
  fw::TestApp app;
  const path work = scratch.work();
  fs::create_directories(work / "src");
  fs::create_directories(work / "dst");
  // 0xE9 opens a longer UTF-8 sequence, but a dot follows it, so the name is not valid text and
  // any trip through text would change it.
  const std::string raw = "caf\xE9.txt";
  vorl::testing::write_file(work / "src" / raw, "bytes");
  auto ops = app.app().new_entity<FileOperations>(
      FileOperations(std::make_shared<LocalFileSystem>(app.app().background())));
  // Starts the request inside an update and runs the app until it rests; only then is the result
  // there to be taken.
  auto run = [&](auto request) {
    auto task = ops.update(app.app(), [&](FileOperations& o, Ops& cx) { return request(o, cx); });
    app.run_until_parked();
    return task.get();
  };
  auto copied = run(
      [&](auto& o, auto& cx) { return copy_entries(o, cx, {work / "src" / raw}, work / "dst"); });
  ASSERT_TRUE(copied.has_value()) << copied.error().message;
  EXPECT_EQ(*copied, std::vector<path>{work / "dst" / raw});
  auto duplicated =
      run([&](auto& o, auto& cx) { return duplicate_entries(o, cx, {work / "src" / raw}); });
  ASSERT_TRUE(duplicated.has_value());
  EXPECT_EQ(*duplicated, std::vector<path>{work / "src" / "caf\xE9 copy.txt"});
  // The copy made above already holds this name in dst, so the moved entry gets " 2" before its
  // extension.
  auto moved = run(
      [&](auto& o, auto& cx) { return move_entries(o, cx, {work / "src" / raw}, work / "dst"); });
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(*moved, std::vector<path>{work / "dst" / "caf\xE9 2.txt"});
  EXPECT_EQ(vorl::testing::read_file(work / "dst" / "caf\xE9 2.txt"), "bytes");

  // The Trash takes it under its own bytes, and undo brings exactly it back.
  auto trashed =
      run([&](auto& o, auto& cx) { return delete_entries(o, cx, {work / "dst" / raw}, false); });
  ASSERT_TRUE(trashed.has_value()) << trashed.error().message;
  EXPECT_FALSE(fs::exists(work / "dst" / raw));
  EXPECT_EQ(vorl::testing::read_file(scratch.home_trash() / "files" / raw), "bytes");
  ops.update(app.app(), [](FileOperations& o, Ops& cx) { undo(o, cx); });
  app.run_until_parked();
  EXPECT_EQ(vorl::testing::read_file(work / "dst" / raw), "bytes");
  // The Trash keeps a record in "info" beside each entry in "files"; a restore has to remove that
  // too.
  EXPECT_FALSE(fs::exists(scratch.home_trash() / "info" / (raw + ".trashinfo")));
}

// A rename replaces the entry's own name, also when its path is spelt with a closing slash.
TEST(FileOperationsOnDisk, RenameReplacesTheLastComponent) {
  testing::TrashScratch scratch;
  fw::TestApp app;
  const path work = scratch.work();
  fs::create_directories(work / "d");
  auto ops = app.app().new_entity<FileOperations>(
      FileOperations(std::make_shared<LocalFileSystem>(app.app().background())));
  auto task = ops.update(app.app(), [&](FileOperations& o, Ops& cx) {
    // filename() of a path ending in a slash is empty, so replacing it as it stands would give
    // "d/e" instead of "e".
    return rename_entry(o, cx, work.string() + "/d/", "e");
  });
  app.run_until_parked();
  auto renamed = task.get();
  ASSERT_TRUE(renamed.has_value()) << renamed.error().message;
  EXPECT_EQ(*renamed, work / "e");
  EXPECT_TRUE(fs::is_directory(work / "e"));
  EXPECT_FALSE(fs::exists(work / "d"));
}

// Three whole runs, each with its own order of operations and failures.
INSTANTIATE_TEST_SUITE_P(Seeds, NoDataLoss, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace vorl::components
