/*
 * Tests the local file system on a real disk, inside a scratch folder that the fixture provides.
 * Most cases start an operation through the FileSystem interface, drive the test app until its
 * task is finished, and then compare the result with what the system itself reports. Some call
 * local_fs directly where the executor adds nothing to the check. The fault cases install a hook
 * that makes a named point of the blocking calls fail or changes the disk under them, and their
 * fixture clears it afterwards. Cases that need a second file system or desktop tools skip
 * themselves when these are missing.
 */
#include "ui-library/components/files/fs/local_file_system.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "framework/app/test_app.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/files/fs/local_ops.h"
#include "ui-library/components/files/fs/trash_store.h"
#include "ui-library/components/files/testing/trash_scratch.h"

namespace vorl::components {
namespace {

namespace fs = std::filesystem;
using vorl::testing::read_file;
using vorl::testing::write_file;

// Sorted, since the system lists a folder in no promised order. Comparing the full list of names
// also shows leftovers, such as a temporary file or a partial copy.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The order of the members matters: the working folder comes from the scratch area and the file
// system takes its executor from the app. They are destroyed in reverse, so the file system's
// pointer goes first and the scratch area last.
class LocalFs : public ::testing::Test {
 protected:
  // Lets a test read like blocking code: the task is spawned on the foreground executor, the app
  // is run until it has finished, and only then is the result taken.
  template <class T>
  T run(fw::Task<T> task) {
    auto spawned = app_.app().foreground().spawn(std::move(task));
    app_.run_until([&] { return spawned.is_finished(); });
    return spawned.get();
  }

  testing::TrashScratch scratch_;
  fs::path dir_ = scratch_.work();
  fw::TestApp app_;
  // Held through the interface, so that calls it implements itself, such as read, are tested
  // together with the overrides.
  std::shared_ptr<FileSystem> fs_ = std::make_shared<LocalFileSystem>(app_.app().background());
};

// Gives null when no entry has that name. The pointer leads into the caller's vector and is valid
// only as long as that vector is unchanged.
const DirEntry* find(const std::vector<DirEntry>& entries, std::string_view name) {
  for (const auto& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

TEST_F(LocalFs, ListsLinksHiddenAndSpecialEntries) {
  fs::create_directory(dir_ / "target");
  write_file(dir_ / "target/inside.txt", "x");
  fs::create_directory_symlink(dir_ / "target", dir_ / "to-folder");
  fs::create_symlink(dir_ / "gone", dir_ / "dangling");
  write_file(dir_ / ".env", "A=1");
  write_file(dir_ / "readme.txt", "hello");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);

  auto entries = run(fs_->read_dir(dir_));
  ASSERT_TRUE(entries.has_value());
  // These are target, to-folder, dangling, .env, readme.txt and pipe; inside.txt lies one level
  // down and does not count.
  EXPECT_EQ(entries->size(), 6u);
  const DirEntry* link = find(*entries, "to-folder");
  ASSERT_NE(link, nullptr);
  // A link to a folder takes its kind and time from the target but keeps its own path, so that
  // opening it works like a folder while renaming or deleting it still names the link.
  EXPECT_EQ(link->kind, EntryKind::Dir);
  EXPECT_EQ(link->path, dir_ / "to-folder");
  struct stat target {};
  ::stat((dir_ / "target").c_str(), &target);
  // stat follows links, so this is the target's time in nanoseconds: 2 s and 5 ns would give
  // 2,000,000,005. Seconds are widened to 64 bits before the multiplication.
  EXPECT_EQ(link->modified_ns,
            std::int64_t{target.st_mtim.tv_sec} * 1'000'000'000 + target.st_mtim.tv_nsec);
  // With no target to examine, the entry stays a link.
  EXPECT_EQ(find(*entries, "dangling")->kind, EntryKind::Symlink);
  EXPECT_TRUE(find(*entries, ".env")->hidden);
  EXPECT_FALSE(find(*entries, "readme.txt")->hidden);
  EXPECT_EQ(find(*entries, "readme.txt")->size, 5u);
  const DirEntry* pipe = find(*entries, "pipe");
  // A FIFO is listed as a file of size 0; the difference shows only when it is read, below.
  EXPECT_EQ(pipe->kind, EntryKind::File);
  EXPECT_EQ(pipe->size, 0u);

  // Reading a FIFO fails at once instead of waiting for a writer.
  auto read = run(fs_->read(dir_ / "pipe"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, (dir_ / "pipe").string() + " is not a regular file");

  // The root path has an empty filename, so its entry must take the name "/" from the path itself.
  auto root = run(fs_->metadata("/"));
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->name, "/");
  EXPECT_EQ(root->kind, EntryKind::Dir);

  auto missing = run(fs_->read_dir(dir_ / "nope"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST_F(LocalFs, NamesKeepTheirBytes) {
  // The byte E9 followed by a dot is not valid UTF-8. The entry's path keeps that byte, while its
  // display name gets U+FFFD (EF BF BD) in its place, so only the path can be used to open the
  // file, as the last check does.
  std::string raw = "caf\xE9.txt";
  write_file(dir_ / raw, "bytes");
  auto entries = local_fs::read_dir(dir_);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].path.filename().string(), raw);
  EXPECT_EQ((*entries)[0].name, "caf\xEF\xBF\xBD.txt");
  EXPECT_EQ(local_fs::read_limited((*entries)[0].path, 100), "bytes");
}

TEST_F(LocalFs, ALargeFolderListsEveryEntryOnceInTheFoldersOwnOrder) {
  // Enough names for several batches, so that the helper threads take part.
  constexpr int kCount = 9000;
  // The size follows from the number in the name, so a detail attached to the wrong entry shows
  // up: f8999 must have 8999 % 7 = 4 bytes.
  for (int i = 0; i < kCount; ++i) write_file(dir_ / ("f" + std::to_string(i)), std::string(i % 7, 'x'));
  fs::create_directory(dir_ / "sub");
  auto entries = local_fs::read_dir(dir_);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), std::size_t{kCount} + 1);
  // The order is the system's listing order.
  std::vector<std::string> listed;
  // The folder is unchanged between the two reads, so a second listing gives the order to expect.
  // Entries made on several threads must be put back into it.
  for (const auto& item : fs::directory_iterator(dir_)) listed.push_back(item.path().filename());
  std::vector<std::string> names;
  for (const auto& e : *entries) {
    names.push_back(e.name);
    EXPECT_EQ(e.path, dir_ / e.name);
    // Takes the number after the "f" to work out the size again; "sub" has no number and is left
    // out.
    if (e.name != "sub") { EXPECT_EQ(e.size, std::stoul(e.name.substr(1)) % 7) << e.name; }
  }
  EXPECT_EQ(names, listed);
  EXPECT_EQ(find(*entries, "sub")->kind, EntryKind::Dir);
}

TEST_F(LocalFs, ASortedReadGivesTheSortedListingOfTheSameEntries) {
  // Large folders are put in order by the kinds the folder's records give while they are being
  // examined; a link to a folder is listed as a folder, which that order cannot know.
  struct Case {
    // Serves as the trace text and also as the name of the case's own folder, so it must be unique
    // and valid as a file name.
    const char* what;
    int files;
    bool link_to_folder;
  };
  // The file counts lie on both sides of the 4096 checked further down, so that both the plain and
  // the early way of sorting are run.
  const Case cases[] = {
      {"a small folder", 40, false},
      {"a large folder", 9000, false},
      {"a large folder with a link to a folder", 9000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = dir_ / c.what;
    fs::create_directories(dir / "a folder");
    fs::create_directory(dir / "Zed folder");
    // The remainder picks the form and the quotient the number, so no two names are equal. 7 gives
    // "Notes (1).txt", 8 gives "f1" and 9 gives "F01"; the last two differ only in case and a
    // leading zero, which is hard on the name order.
    for (int i = 0; i < c.files; ++i) {
      const char* forms[] = {"IMG_{:05}.jpg", "chapter {}.cbz", "Notes ({}).txt", "f{}", "F0{}"};
      // The format string is chosen at run time, so fmt::runtime is needed to pass it without the
      // compile-time check.
      write_file(dir / fmt::format(fmt::runtime(forms[i % 5]), i / 5), std::string(i % 3, 'x'));
    }
    write_file(dir / "caf\xE9.txt", "not UTF-8");
    write_file(dir / ".hidden", "");
    fs::create_symlink(dir / "gone", dir / "m dangling");
    if (c.link_to_folder) fs::create_directory_symlink(dir / "a folder", dir / "zz to a folder");
    auto expected = local_fs::read_dir(dir);
    ASSERT_TRUE(expected.has_value());
    // Every entry once, under its path's own bytes, whichever thread made it.
    std::vector<std::string> on_disk, listed;
    // Both lists hold full native paths and are sorted as bytes, so this part checks that entries
    // are complete and not doubled, whatever their order.
    for (const auto& item : fs::directory_iterator(dir)) on_disk.push_back(item.path().native());
    for (const DirEntry& entry : *expected) {
      listed.push_back(entry.path.native());
      EXPECT_EQ(entry.hidden, entry.name.starts_with('.')) << entry.name;
    }
    std::ranges::sort(on_disk);
    std::ranges::sort(listed);
    EXPECT_EQ(listed, on_disk);
    EXPECT_EQ(find(*expected, "caf\xEF\xBF\xBD.txt")->path, dir / "caf\xE9.txt");
    EXPECT_TRUE(find(*expected, ".hidden")->hidden);
    // From here on the expectation is the plain listing put in order by sort_entries, and the
    // sorted reads must equal it in each field, not just in the names.
    sort_entries(*expected);
    EXPECT_EQ(local_fs::read_dir_sorted(dir), expected);
    EXPECT_EQ(run(fs_->read_dir_sorted(dir)), expected);
    // Folders come first: "a folder", "Zed folder", then the link. At index 2 it stands among the
    // folders and ahead of the files, although the folder's own record calls it a link.
    if (c.link_to_folder) { EXPECT_EQ((*expected)[2].name, "zz to a folder"); }
    // A large folder's entries are offered before they are examined, in the same order, each
    // the same but for what only examining gives.
    std::shared_ptr<const std::vector<DirEntry>> offered;
    EXPECT_EQ(
        run(fs_->read_dir_sorted_early(dir,
                                       [&](std::shared_ptr<const std::vector<DirEntry>> entries) {
                                         // Keeps the offered list past the callback. Capturing the
                                         // local by reference works because run returns only after
                                         // the task has finished.
                                         offered = std::move(entries);
                                       })),
        expected);
    // Only a large folder makes an offer: with 40 files the pointer must stay null, with 9000 it
    // must be set.
    ASSERT_EQ(offered != nullptr, c.files > 4096);
    if (!offered) continue;
    // Builds the expected offer from the final listing by clearing what examining fills in. Name,
    // path, kind and hidden flag must already be right, and so must the place of a link to a
    // folder.
    std::vector<DirEntry> undetailed = *expected;
    for (DirEntry& entry : undetailed) {
      entry.size = 0;
      entry.modified_ns.reset();
      entry.detailed = false;
    }
    EXPECT_EQ(*offered, undetailed);
  }
}

TEST_F(LocalFs, ReadLimitedStopsAtTheLimit) {
  write_file(dir_ / "big", std::string(1000, 'z'));
  // Reaching the limit is a success that gives the first 10 of the 1000 bytes, not an error.
  EXPECT_EQ(run(fs_->read_limited(dir_ / "big", 10)), std::string(10, 'z'));
  EXPECT_EQ(run(fs_->read(dir_ / "big"))->size(), 1000u);
}

TEST_F(LocalFs, WriteReplacesWholeAndKeepsTheMode) {
  fs::create_directory(dir_ / "folder");
  // The refusal must come without leaving a temporary file beside the folder, which the list of
  // names below checks.
  auto onto_folder = run(fs_->write(dir_ / "folder", "x"));
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_EQ(onto_folder.error().message, "is a folder");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"folder"}));

  write_file(dir_ / "notes.txt", "old");
  ::chmod((dir_ / "notes.txt").c_str(), 0640);
  // Links planted at temporary-looking names are never written through.
  write_file(dir_ / "victim", "keep");
  // If the write opened one of these names without care, the new content would go through the link
  // into "victim".
  for (auto name : {".notes.txt.1234.tmp", ".notes.txt.tmp", ".notes.txt.aaaaaaaa.tmp"}) {
    fs::create_symlink(dir_ / "victim", dir_ / name);
  }
  ASSERT_TRUE(run(fs_->write(dir_ / "notes.txt", "new content")).has_value());
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "new content");
  EXPECT_EQ(read_file(dir_ / "victim"), "keep");
  struct stat st {};
  ::stat((dir_ / "notes.txt").c_str(), &st);
  // The mask drops the file-type bits and keeps the permissions. The new content must carry the
  // 0640 set above and not the mode a fresh file would get.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The folder, notes.txt, victim and the three planted links.
  EXPECT_EQ(names_in(dir_).size(), 6u);  // no temporary file left

  // Writing through a link replaces what it points to and keeps the link.
  fs::create_symlink(dir_ / "notes.txt", dir_ / "alias");
  ASSERT_TRUE(local_fs::write(dir_ / "alias", "via link").has_value());
  EXPECT_TRUE(fs::is_symlink(dir_ / "alias"));
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "via link");

  // A parent that is a file: the write fails and nothing is left.
  auto under_file = local_fs::write(dir_ / "victim/x", "y");
  ASSERT_FALSE(under_file.has_value());
  // "victim" is a regular file, so the system reports that a part of the path is not a folder, and
  // its code must reach the caller.
  EXPECT_EQ(under_file.error().os_code, ENOTDIR);
}

TEST_F(LocalFs, CreateRefusesAnythingInTheWay) {
  ASSERT_TRUE(run(fs_->create_file(dir_ / "a")).has_value());
  EXPECT_EQ(run(fs_->create_file(dir_ / "a")).error().os_code, EEXIST);
  ASSERT_TRUE(run(fs_->create_dir(dir_ / "d")).has_value());
  EXPECT_EQ(run(fs_->create_dir(dir_ / "d")).error().os_code, EEXIST);
  // Only the last level is made: a missing parent is an error and is not created on the way.
  EXPECT_EQ(run(fs_->create_dir(dir_ / "missing/d")).error().os_code, ENOENT);
}

TEST_F(LocalFs, RenameNeverReplaces) {
  write_file(dir_ / "a.txt", "a");
  write_file(dir_ / "b.txt", "b");
  // The system's plain rename would replace b.txt without a word, so the refusal has to be asked
  // for or checked.
  auto onto = run(fs_->rename(dir_ / "a.txt", dir_ / "b.txt"));
  ASSERT_FALSE(onto.has_value());
  EXPECT_EQ(onto.error().message, (dir_ / "b.txt").string() + " already exists");
  EXPECT_EQ(onto.error().kind, FsErrorKind::AlreadyExists);

  // A link onto the file it points to: both resolve to one file, yet they are two entries.
  write_file(dir_ / "target.txt", "precious");
  fs::create_symlink(dir_ / "target.txt", dir_ / "link.txt");
  // A plain rename here would put the link in the place of its own target, losing the content and
  // leaving a link that leads to itself.
  EXPECT_FALSE(run(fs_->rename(dir_ / "link.txt", dir_ / "target.txt")).has_value());
  EXPECT_EQ(read_file(dir_ / "target.txt"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));

  // Two dangling links are not one entry either.
  fs::create_symlink(dir_ / "gone1", dir_ / "d1");
  fs::create_symlink(dir_ / "gone2", dir_ / "d2");
  // A test for existence that follows links would find neither name, take the target as free and
  // replace d2.
  EXPECT_FALSE(local_fs::rename(dir_ / "d1", dir_ / "d2").has_value());
  EXPECT_EQ(fs::read_symlink(dir_ / "d2"), dir_ / "gone2");

  // Two hard links of one file are two entries too: the system would keep both and say done.
  write_file(dir_ / "h1", "linked");
  fs::create_hard_link(dir_ / "h1", dir_ / "h2");
  auto hard = run(fs_->rename(dir_ / "h1", dir_ / "h2"));
  ASSERT_FALSE(hard.has_value());
  EXPECT_EQ(hard.error().kind, FsErrorKind::AlreadyExists);
  EXPECT_TRUE(fs::exists(dir_ / "h1"));

  // An entry renamed to its own name stays as it is.
  EXPECT_TRUE(run(fs_->rename(dir_ / "a.txt", dir_ / "a.txt")).has_value());
  EXPECT_EQ(read_file(dir_ / "a.txt"), "a");

  ASSERT_TRUE(run(fs_->rename(dir_ / "a.txt", dir_ / "c.txt")).has_value());
  EXPECT_EQ(read_file(dir_ / "c.txt"), "a");
}

// A writable folder on another file system, or none.
std::optional<fs::path> other_file_system_folder(const fs::path& here) {
  struct stat mine {};
  ::stat(here.c_str(), &mine);
  for (const char* candidate : {"/dev/shm", "/run/user", "/tmp"}) {
    struct stat st {};
    // An equal device number means the same file system, where a rename would simply work, so such
    // a candidate is of no use.
    if (::stat(candidate, &st) != 0 || st.st_dev == mine.st_dev) continue;
    // mkdtemp writes the chosen name over the six X characters, so the pattern must be a string of
    // its own that can be changed. The folder lies outside the scratch area and the caller has to
    // remove it.
    std::string pattern = std::string(candidate) + "/velpra-xfs-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) return fs::path(pattern);
  }
  return std::nullopt;
}

TEST_F(LocalFs, RenameAcrossFileSystemsIsTheSystemsToRefuse) {
  auto other = other_file_system_folder(dir_);
  if (!other) GTEST_SKIP() << "no writable folder on a second file system (tried /dev/shm)";
  fs::create_directories(dir_ / "tree/sub");
  write_file(dir_ / "tree/sub/f", "data");
  // The error is the system's own EXDEV: rename does not fall back to copying and deleting, so the
  // source stays whole and nothing appears on the other side. A caller that wants a move must
  // build it from copy and delete.
  auto moved = run(fs_->rename(dir_ / "tree", *other / "tree"));
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().kind, FsErrorKind::Os);
  EXPECT_EQ(moved.error().os_code, EXDEV);
  EXPECT_EQ(read_file(dir_ / "tree/sub/f"), "data");
  EXPECT_TRUE(names_in(*other).empty());
  fs::remove_all(*other);
}

TEST_F(LocalFs, CopyIsWholeOrNothing) {
  fs::create_directories(dir_ / "src/inner");
  write_file(dir_ / "src/inner/a.txt", "a");
  fs::create_directory(dir_ / "dst");
  // An existing target is refused even when it is an empty folder, which a plain rename of a
  // folder would be allowed to replace.
  auto onto = run(fs_->copy(dir_ / "src", dir_ / "dst"));
  ASSERT_FALSE(onto.has_value());
  EXPECT_EQ(onto.error().kind, FsErrorKind::AlreadyExists);
  EXPECT_TRUE(fs::is_empty(dir_ / "dst"));

  // Links inside are copied as what they lead to.
  fs::create_directory(dir_ / "keep");
  write_file(dir_ / "keep/k.txt", "k");
  fs::create_directory_symlink(dir_ / "keep", dir_ / "src/inner/folder-link");
  fs::create_symlink(dir_ / "keep/k.txt", dir_ / "src/file-link");
  auto whole = run(fs_->copy(dir_ / "src", dir_ / "copy"));
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_EQ(read_file(dir_ / "copy/inner/a.txt"), "a");
  // The copy stands on its own: it holds a real folder and a real file where the source had links,
  // so later changes in "keep" do not reach it.
  EXPECT_FALSE(fs::is_symlink(dir_ / "copy/inner/folder-link"));
  EXPECT_EQ(read_file(dir_ / "copy/inner/folder-link/k.txt"), "k");
  EXPECT_FALSE(fs::is_symlink(dir_ / "copy/file-link"));
  EXPECT_EQ(read_file(dir_ / "copy/file-link"), "k");

  // A link back to a folder above, which holds the source and the growing copy, would be walked
  // for ever: refused, and nothing of it is left.
  for (const auto& up : {dir_, dir_ / "src"}) {
    fs::create_directory_symlink(up, dir_ / "src/inner/up");
    auto looped = run(fs_->copy(dir_ / "src", dir_ / "looped"));
    ASSERT_FALSE(looped.has_value()) << up;
    EXPECT_EQ(looped.error().message, "Cannot copy src into itself");
    // Neither "looped" nor a temporary neighbour may be left, whatever had been copied before the
    // loop was found.
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"copy", "dst", "keep", "src"}));
    fs::remove(dir_ / "src/inner/up");
  }

  // Into its own subtree, even when called directly: refused before anything is made.
  auto inside = run(fs_->copy(dir_ / "src", dir_ / "src/inner/again"));
  ASSERT_FALSE(inside.has_value());
  EXPECT_EQ(inside.error().message, "Cannot copy src into itself");
  EXPECT_EQ(names_in(dir_ / "src/inner"), (std::vector<std::string>{"a.txt", "folder-link"}));

  // A special file stops the copy before anything stands under the final name.
  ASSERT_EQ(::mkfifo((dir_ / "src/inner/pipe").c_str(), 0600), 0);
  auto special = run(fs_->copy(dir_ / "src", dir_ / "copy2"));
  ASSERT_FALSE(special.has_value());
  EXPECT_EQ(special.error().message,
            (dir_ / "src/inner/pipe").string() +
                " is not a regular file, folder or link and cannot be copied");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"copy", "dst", "keep", "src"}));

  // A failure half-way (a file that cannot be opened) leaves no partial copy.
  if (::geteuid() != 0) {
    // Root can open a file of mode 0, so this runs only for other users. The pipe from the case
    // above goes too, or the copy would fail on that and not on the unreadable file.
    write_file(dir_ / "src/unreadable", "x");
    ::chmod((dir_ / "src/unreadable").c_str(), 0);
    ::unlink((dir_ / "src/inner/pipe").c_str());
    EXPECT_FALSE(run(fs_->copy(dir_ / "src", dir_ / "copy3")).has_value());
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"copy", "dst", "keep", "src"}));
  }
}

TEST_F(LocalFs, ALargeFileCopiesByteForByteAcrossItsFlushedStretches) {
  // Past two of the stretches whose write-back starts during the copy, with a ragged tail.
  std::string bytes(std::size_t{37} << 20 | 4093, '\0');
  std::uint32_t x = 12345;
  // A simple generator whose unsigned arithmetic wraps by definition gives the same bytes on each
  // run. Since the content does not repeat in blocks, a stretch that is lost, doubled or misplaced
  // changes the comparison.
  for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  fs::create_directory(dir_ / "src");
  write_file(dir_ / "src/big.bin", bytes);
  ::chmod((dir_ / "src/big.bin").c_str(), 0640);
  // The file is copied once by itself and once as part of a folder, and both ways must keep
  // content and mode.
  ASSERT_TRUE(run(fs_->copy(dir_ / "src/big.bin", dir_ / "big copy.bin")).has_value());
  ASSERT_TRUE(run(fs_->copy(dir_ / "src", dir_ / "src copy")).has_value());
  for (const auto& copy : {dir_ / "big copy.bin", dir_ / "src copy/big.bin"}) {
    // Compared inside EXPECT_TRUE so that a failure prints the path and not two strings of 37 MiB.
    EXPECT_TRUE(read_file(copy) == bytes) << copy;
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"big copy.bin", "src", "src copy"}));
}

TEST_F(LocalFs, PermanentDeleteRemovesLinksNotTheirTargets) {
  fs::create_directories(dir_ / "keep/deep");
  write_file(dir_ / "keep/deep/f", "f");
  fs::create_directory_symlink(dir_ / "keep", dir_ / "link");
  ASSERT_TRUE(run(fs_->delete_entry(dir_ / "link", true)).has_value());
  // Looks at the name itself without following it, so a link left behind would be noticed even if
  // its target had gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link")));
  EXPECT_EQ(read_file(dir_ / "keep/deep/f"), "f");

  // Spelt so that the system would look through it, the path still names the link.
  for (const char* spelling : {"/", "/.", "/./", "/deep/.."}) {
    fs::create_directory_symlink(dir_ / "keep", dir_ / "link");
    auto spelt = run(fs_->delete_entry(fs::path((dir_ / "link").string() + spelling), true));
    EXPECT_TRUE(spelt.has_value()) << spelling << ": " << spelt.error().message;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link"))) << spelling;
    EXPECT_EQ(read_file(dir_ / "keep/deep/f"), "f") << spelling;
    // Does nothing after a successful deletion. After a failed one it clears the link, since
    // making it again in the next round would otherwise throw.
    fs::remove(dir_ / "link");
  }

  // A tree holding a link to a folder outside: the link goes, the outside stays.
  fs::create_directories(dir_ / "tree/a/b");
  write_file(dir_ / "tree/a/b/x", "x");
  fs::create_directory_symlink(dir_ / "keep", dir_ / "tree/a/out");
  // The removal walks the tree, so it must unlink "out" as an entry and not go down into "keep"
  // through it.
  ASSERT_TRUE(run(fs_->delete_entry(dir_ / "tree", true)).has_value());
  EXPECT_FALSE(fs::exists(dir_ / "tree"));
  EXPECT_EQ(read_file(dir_ / "keep/deep/f"), "f");
}

TEST_F(LocalFs, TrashRoundTripsAndRestoresTheRecordedItem) {
  write_file(dir_ / "page.txt", "first");
  struct stat before {};
  ::stat((dir_ / "page.txt").c_str(), &before);
  auto first = run(fs_->delete_entry(dir_ / "page.txt", false));
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE(fs::exists((*first)->item));
  EXPECT_FALSE(fs::exists(dir_ / "page.txt"));
  // Two levels up from the trashed item is the Trash folder, whose "info" folder holds a record
  // with the item's name plus ".trashinfo". The record must name the place the item came from.
  auto info = trash_store::read_info((*first)->item.parent_path().parent_path() / "info" /
                                         ((*first)->item.filename().string() + ".trashinfo"),
                                     "/");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->original, dir_ / "page.txt");

  write_file(dir_ / "page.txt", "second");
  auto second = run(fs_->delete_entry(dir_ / "page.txt", false));
  ASSERT_TRUE(second.has_value());

  // Something new in the way: refused, and the Trash keeps both items.
  write_file(dir_ / "page.txt", "in the way");
  // With no record given, the restore looks for the item by its original path; the file standing
  // there must stop it.
  auto blocked = run(fs_->restore_from_trash(dir_ / "page.txt", std::nullopt));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().message, (dir_ / "page.txt").string() + " already exists");
  EXPECT_EQ(trash_store::list_items(scratch_.home_trash()).size(), 2u);
  fs::remove(dir_ / "page.txt");

  // The recorded item comes back even though a later one was deleted from the same path.
  ASSERT_TRUE(run(fs_->restore_from_trash(dir_ / "page.txt", *first)).has_value());
  EXPECT_EQ(read_file(dir_ / "page.txt"), "first");
  struct stat after {};
  ::stat((dir_ / "page.txt").c_str(), &after);
  // The item is moved and not written anew, so its modification time must come back to the
  // nanosecond.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // Without a record the latest deletion wins.
  fs::remove(dir_ / "page.txt");
  // "second" is still in the Trash, so there are again two items for this path and the later
  // deletion has to be chosen.
  write_file(dir_ / "page.txt", "third");
  ASSERT_TRUE(run(fs_->delete_entry(dir_ / "page.txt", false)).has_value());
  ASSERT_TRUE(run(fs_->restore_from_trash(dir_ / "page.txt", std::nullopt)).has_value());
  EXPECT_EQ(read_file(dir_ / "page.txt"), "third");
  // Three items went in, "first" and "third" came out, and "second" remains.
  EXPECT_EQ(trash_store::list_items(scratch_.home_trash()).size(), 1u);

  auto none = run(fs_->restore_from_trash(dir_ / "never.txt", std::nullopt));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind, FsErrorKind::NotFound);
}

TEST_F(LocalFs, TrashTakesALinkAndLeavesItsTarget) {
  fs::create_directory(dir_ / "target");
  write_file(dir_ / "target/f", "f");
  fs::create_directory_symlink(dir_ / "target", dir_ / "link");
  auto trashed = run(fs_->delete_entry(dir_ / "link", false));
  ASSERT_TRUE(trashed.has_value()) << trashed.error().message;
  // The item in the Trash must be the link itself; a plain test for existence would follow it and
  // prove nothing.
  EXPECT_TRUE(fs::is_symlink((*trashed)->item));
  EXPECT_EQ(read_file(dir_ / "target/f"), "f");

  // A trailing "/" or "/." names the link too.
  for (const char* spelling : {"/", "/."}) {
    fs::create_directory_symlink(dir_ / "target", dir_ / "link");
    auto again = run(fs_->delete_entry(fs::path((dir_ / "link").string() + spelling), false));
    ASSERT_TRUE(again.has_value()) << spelling << ": " << again.error().message;
    EXPECT_TRUE(fs::is_symlink((*again)->item)) << spelling;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link"))) << spelling;
    EXPECT_EQ(read_file(dir_ / "target/f"), "f") << spelling;
  }
}

// A folder shown as "link/.." lists the entries of the folder above the link's target; each
// entry named through it is that entry, for good or to the Trash, never a namesake beside the link.
TEST_F(LocalFs, ADotDotPastALinkNamesTheEntryWhereTheDiskLeads) {
  // On disk "link/.." is "far", the parent of "far/deep", so "link/../x" names "far/x". Folded as
  // text it would name the "x" beside the link, and the different contents show which one was
  // taken.
  fs::create_directories(dir_ / "far/deep");
  fs::create_directory_symlink(dir_ / "far/deep", dir_ / "link");
  for (const bool permanently : {true, false}) {
    SCOPED_TRACE(permanently ? "for good" : "to the Trash");
    write_file(dir_ / "far/x", "far");
    write_file(dir_ / "x", "beside");
    auto deleted = run(fs_->delete_entry(dir_ / "link/../x", permanently));
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_FALSE(fs::exists(dir_ / "far/x"));
    EXPECT_EQ(read_file(dir_ / "x"), "beside");
    if (!permanently) {
      auto info = trash_store::read_info((*deleted)->item.parent_path().parent_path() / "info" /
                                             ((*deleted)->item.filename().string() + ".trashinfo"),
                                         "/");
      ASSERT_TRUE(info.has_value());
      // The record holds the resolved path, without the link or the "..", so a restore still finds
      // the place if "link" is later removed or changed. The expected value is canonical too, in
      // case the scratch path itself holds a link.
      EXPECT_EQ(info->original, fs::canonical(dir_ / "far") / "x");
    }
    fs::remove(dir_ / "x");
  }
}

TEST_F(LocalFs, TrashOnASecondFileSystemUsesThatMountsTrash) {
  auto other = other_file_system_folder(dir_);
  if (!other) GTEST_SKIP() << "no writable folder on a second file system (tried /dev/shm)";
  write_file(*other / "far.txt", "far");
  auto trashed = run(fs_->delete_entry(*other / "far.txt", false));
  // A mount may not allow a trash folder of its own; that is a property of the machine, so the
  // case is skipped, after the folder outside the scratch area has been removed.
  if (!trashed) {
    fs::remove_all(*other);
    GTEST_SKIP() << "the Trash refused the second file system: " << trashed.error().message;
  }
  auto item = (*trashed)->item;
  // Moving the file to the home Trash would mean copying it across file systems; it has to stay on
  // its own mount.
  EXPECT_FALSE(item.string().starts_with(scratch_.home_trash().string())) << item;
  // No record is passed, so the restore must also search the trash folder of the mount that the
  // path lies on.
  auto restored = run(fs_->restore_from_trash(*other / "far.txt", std::nullopt));
  EXPECT_TRUE(restored.has_value()) << (restored ? "" : restored.error().message);
  EXPECT_EQ(read_file(*other / "far.txt"), "far");
  fs::remove_all(*other);
  std::error_code ignored;
  fs::remove_all(item.parent_path().parent_path(), ignored);
}

// The notices themselves come from the framework's watch (tested with the Qt application there).
TEST_F(LocalFs, WatchOfAMissingFolderYieldsNothing) {
  EXPECT_EQ(fs_->capabilities(),
            (FileSystemCapabilities{
                .trash = true, .watch_changes = true, .restore = true, .case_sensitive = true}));
  auto missing = fs_->watch(dir_ / "missing");
  // A watch that could not start gives an empty handle and no error. The channel is still there to
  // be asked, and try_recv returns at once without waiting for a notice.
  EXPECT_FALSE(missing.handle);
  EXPECT_FALSE(missing.changes.try_recv().has_value());
}

// The shell's "command -v" exits with 0 only when it finds the name, and std::system hands that
// status back; the output is thrown away.
bool have_program(const char* name) {
  return std::system(fmt::format("command -v {} >/dev/null 2>&1", name).c_str()) == 0;
}

// Collects what the command prints until fread returns 0. A command that cannot be started gives
// an empty string, the same as one that prints nothing.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Our items are the desktop's items, and theirs are ours.
TEST_F(LocalFs, TrashWorksWithTheDesktopsTrashTools) {
  if (!have_program("trash-list") || !have_program("trash-put")) {
    GTEST_SKIP() << "trash-cli is missing (scripts/setup-deps installs it)";
  }
  write_file(dir_ / "ours name.txt", "ours");
  ASSERT_TRUE(run(fs_->delete_entry(dir_ / "ours name.txt", false)).has_value());
  // The other tool reads our record and prints the original path, so finding it there shows that
  // it understands both the record and its place. The space in the name has to survive the
  // encoding used in the record.
  EXPECT_NE(output_of("trash-list 2>/dev/null").find((dir_ / "ours name.txt").string()),
            std::string::npos);

  write_file(dir_ / "theirs.txt", "theirs");
  // The single quotes keep the path one word for the shell, also when it contains spaces.
  ASSERT_EQ(std::system(fmt::format("trash-put '{}'", (dir_ / "theirs.txt").string()).c_str()), 0);
  ASSERT_FALSE(fs::exists(dir_ / "theirs.txt"));
  // The item was trashed by another program, so there is no record of ours and it has to be found
  // through the info file that program wrote.
  ASSERT_TRUE(run(fs_->restore_from_trash(dir_ / "theirs.txt", std::nullopt)).has_value());
  EXPECT_EQ(read_file(dir_ / "theirs.txt"), "theirs");

  if (!have_program("gio")) GTEST_SKIP() << "gio is missing";
  write_file(dir_ / "gio name.txt", "gio");
  // A non-zero status means that gio would not use this Trash; the checks above have already run
  // by then, and only the rest is skipped.
  if (std::system(
          fmt::format("gio trash '{}' 2>/dev/null", (dir_ / "gio name.txt").string()).c_str()) !=
      0) {
    GTEST_SKIP() << "gio trash refused here";
  }
  ASSERT_TRUE(run(fs_->restore_from_trash(dir_ / "gio name.txt", std::nullopt)).has_value());
  EXPECT_EQ(read_file(dir_ / "gio name.txt"), "gio");
}

// Failures and races made at named points of the blocking calls.
class LocalFsFaults : public LocalFs {
 protected:
  // The hook is global and would outlast the test. Its lambdas may refer to locals of the test
  // body, so leaving it set would disturb later tests and could call into variables that no longer
  // exist.
  ~LocalFsFaults() override { local_fs::set_fault_hook({}); }
};

TEST_F(LocalFsFaults, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  write_file(dir_ / "notes.txt", "old");
  // The hook is asked at each named point; a non-zero return makes that point fail with this
  // errno, and 0 lets it go on.
  local_fs::set_fault_hook(
      [](std::string_view point, const fs::path&) { return point == "write" ? ENOSPC : 0; });
  auto written = run(fs_->write(dir_ / "notes.txt", "new"));
  ASSERT_FALSE(written.has_value());
  // ENOSPC is 28 on Linux, and the message carries the system's text together with the number.
  EXPECT_EQ(written.error().message, "No space left on device (os error 28)");
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"notes.txt"});
}

TEST_F(LocalFsFaults, ADiskFullHalfWayThroughACopyLeavesNoPartialCopy) {
  fs::create_directories(dir_ / "src/a");
  write_file(dir_ / "src/a/1", "one");
  write_file(dir_ / "src/a/2", "two");
  int copied = 0;
  local_fs::set_fault_hook([&](std::string_view point, const fs::path&) {
    // The count goes up only at "copy-file", because the right side of && is not evaluated
    // elsewhere. The first file is copied and the second fails, so there is a partial copy to
    // clean up.
    return point == "copy-file" && ++copied == 2 ? ENOSPC : 0;
  });
  auto result = run(fs_->copy(dir_ / "src", dir_ / "dst"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().os_code, ENOSPC);
  // Neither "dst" nor a temporary folder with the first file in it may remain.
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"src"});
  EXPECT_EQ(read_file(dir_ / "src/a/2"), "two");

  // Across file systems the same failure leaves the source where it was.
  if (auto other = other_file_system_folder(dir_)) {
    copied = 0;
    auto moved = run(fs_->rename(dir_ / "src", *other / "src"));
    EXPECT_FALSE(moved.has_value());
    EXPECT_EQ(read_file(dir_ / "src/a/1"), "one");
    EXPECT_TRUE(fs::is_empty(*other));
    fs::remove_all(*other);
  }
}

TEST_F(LocalFsFaults, ARemovalNeverEntersAFolderSwappedForALink) {
  fs::create_directories(dir_ / "outside");
  write_file(dir_ / "outside/precious", "keep");
  fs::create_directories(dir_ / "tree/inner");
  write_file(dir_ / "tree/inner/f", "f");
  local_fs::set_fault_hook([&](std::string_view point, const fs::path& name) {
    // Acts at the moment when the removal has come to "inner": the real folder is moved aside and
    // a link to "outside" takes its name. A walk that then opened the name and followed links
    // would delete "precious".
    if (point == "walk" && name == "inner") {
      fs::rename(dir_ / "tree/inner", dir_ / "moved-away");
      fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/inner");
    }
    return 0;
  });
  // The swap is no reason to fail: the link is removed as an entry of the tree, and its target is
  // not touched.
  ASSERT_TRUE(run(fs_->delete_entry(dir_ / "tree", true)).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "tree")));
  EXPECT_EQ(read_file(dir_ / "outside/precious"), "keep");
}

TEST(GlobalFileSystem, IsMadeOnceOrTakenAsInstalled) {
  fw::TestApp app;
  auto first = global_file_system(app.app());
  // The cast gives null for any other type, so this shows that the default is the local file
  // system.
  EXPECT_NE(dynamic_cast<LocalFileSystem*>(first.get()), nullptr);
  // Shared pointers compare by address, so equality means the same object and not just an equal
  // one.
  EXPECT_EQ(global_file_system(app.app()), first);

  // Globals belong to an app, so a second app starts without a file system and can have one
  // installed before the first request.
  fw::TestApp other;
  auto installed = std::make_shared<LocalFileSystem>(other.app().background());
  other.app().set_global(GlobalFileSystem{installed});
  EXPECT_EQ(global_file_system(other.app()), installed);
}

}  // namespace
}  // namespace vorl::components
