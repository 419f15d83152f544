/*
 * Exercises the swap twice: over an in-memory fake that can fail a chosen step and logs the calls,
 * and over real files in a temporary folder. The fake checks which files remain after each failure
 * and the order of the steps. The real files check what a map cannot show: permission bits,
 * symbolic links and whether the result runs. Each test builds its own starting files, so none
 * depends on another.
 */
#include "src/update/swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace velpra::update {
namespace {

namespace fs = std::filesystem;

// Files as a map from path to contents; one named step fails.
class FakeSwapFiles final : public SwapFiles {
 public:
  std::map<std::string, std::string> files;
  // Compared with the full path; an empty string matches none of the paths used here, so no step
  // fails. Renames match on their source, which lets the move in fail while the rollback from the
  // ".pamrel-old" name still works.
  std::string fail_write, fail_rename_from;  // the path whose step fails
  bool fail_sync = false;
  // Calls are logged before their outcome is decided, so failed attempts appear too. `permissions`
  // is not logged, as it changes nothing.
  std::vector<std::string> log;

  std::expected<mode_t, std::string> permissions(const fs::path& path) override {
    if (!files.contains(path)) return std::unexpected(std::string("No such file or directory"));
    return 0755;
  }
  std::expected<void, std::string> write_new(const fs::path& path, std::string_view bytes,
                                             mode_t) override {
    log.push_back("write " + path.filename().string());
    // Mirrors the exclusive create of the real implementation: without the removal that precedes
    // it, the leftover file in the table test would make this step fail.
    if (files.contains(path)) return std::unexpected(std::string("File exists"));
    if (path == fail_write) {
      // Half of "v2" is "v", the content the failed-write row expects at the new name.
      files[path] = std::string(bytes.substr(0, bytes.size() / 2));  // partly written
      return std::unexpected(std::string("No space left on device"));
    }
    files[path] = std::string(bytes);
    return {};
  }
  std::expected<void, std::string> remove(const fs::path& path) override {
    log.push_back("remove " + path.filename().string());
    files.erase(path);
    return {};
  }
  std::expected<void, std::string> rename(const fs::path& from, const fs::path& to) override {
    log.push_back("rename " + from.filename().string() + " " + to.filename().string());
    if (from == fail_rename_from) return std::unexpected(std::string("Permission denied"));
    if (!files.contains(from)) return std::unexpected(std::string("No such file or directory"));
    // An existing target is overwritten, as a real rename does.
    files[to] = files[from];
    files.erase(from);
    return {};
  }
  std::expected<void, std::string> sync_folder(const fs::path& folder) override {
    log.push_back("sync " + folder.filename().string());
    if (fail_sync) return std::unexpected(std::string("Input/output error"));
    return {};
  }
};

const std::string kExe = "/opt/velpra/velpra";

TEST(PutUpdateInPlace, EachFailureLeavesTheFilesOfItsRow) {
  struct Case {
    const char* name;
    std::string fail_write, fail_rename_from;
    std::map<std::string, std::string> after;
    std::string error;
  };
  // The rows follow from the step order. A failed write comes before the old copy is removed, so
  // "v0" survives beside the partial "v". A failed first rename comes after that removal, so "v0"
  // is gone and the complete "v2" stays at the new name. A failed second rename is rolled back:
  // "v1" returns to its path and the new file is removed, leaving one entry.
  const Case cases[] = {
      {"success", "", "",
       {{kExe, "v2"}, {kExe + ".pamrel-old", "v1"}}, ""},
      {"the write fails", kExe + ".pamrel-new", "",
       {{kExe, "v1"}, {kExe + ".pamrel-new", "v"}, {kExe + ".pamrel-old", "v0"}},
       "the update couldn't be put in place: No space left on device"},
      {"moving the executable away fails", "", kExe,
       {{kExe, "v1"}, {kExe + ".pamrel-new", "v2"}},
       "the update couldn't be put in place: Permission denied"},
      {"moving the new file in fails", "", kExe + ".pamrel-new",
       {{kExe, "v1"}},
       "the update couldn't be put in place: Permission denied"},
  };
  for (const auto& c : cases) {
    FakeSwapFiles files;
    // An earlier update's old program and a leftover new file are there.
    files.files = {{kExe, "v1"}, {kExe + ".pamrel-old", "v0"}, {kExe + ".pamrel-new", "junk"}};
    files.fail_write = c.fail_write;
    files.fail_rename_from = c.fail_rename_from;
    const auto got = put_update_in_place("v2", kExe, files);
    // Success maps to the empty string, so one comparison covers both outcomes.
    EXPECT_EQ(got ? std::string() : update_error_text(got.error()), c.error) << c.name;
    EXPECT_EQ(files.files, c.after) << c.name;
  }
}

TEST(PutUpdateInPlace, StepsRunInTheirOrder) {
  FakeSwapFiles files;
  files.files = {{kExe, "v1"}};
  ASSERT_TRUE(put_update_in_place("v2", kExe, files));
  // The last entry reads "sync velpra" because the log keeps only the last component, here that of
  // the folder "/opt/velpra".
  const std::vector<std::string> want{"remove velpra.pamrel-new", "write velpra.pamrel-new",
                                      "remove velpra.pamrel-old",
                                      "rename velpra velpra.pamrel-old",
                                      "rename velpra.pamrel-new velpra", "sync velpra"};
  EXPECT_EQ(files.log, want);
}

TEST(PutUpdateInPlace, AFolderFlushThatFailsAfterTheRenamesIsStillASuccess) {
  // The new program is at the executable's path by then; a failure would offer "Try again"
  // over a swap that is done.
  FakeSwapFiles files;
  files.files = {{kExe, "v1"}};
  files.fail_sync = true;
  EXPECT_TRUE(put_update_in_place("v2", kExe, files));
  EXPECT_EQ(files.files,
            (std::map<std::string, std::string>{{kExe, "v2"}, {kExe + ".pamrel-old", "v1"}}));
}

TEST(RemoveLeftoverUpdate, RemovesTheNewFileOnly) {
  FakeSwapFiles files;
  // "v1" is the old program kept by a finished swap, and must survive the cleanup.
  files.files = {{kExe, "v2"}, {kExe + ".pamrel-old", "v1"}, {kExe + ".pamrel-new", "part"}};
  remove_leftover_update(kExe, files);
  EXPECT_EQ(files.files,
            (std::map<std::string, std::string>{{kExe, "v2"}, {kExe + ".pamrel-old", "v1"}}));
}

class SwapOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; clearing the folder
    // first covers one left behind by an earlier process with the same id.
    dir_ = fs::temp_directory_path() / ("velpra-swap-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write(const fs::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next step reads or runs it.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Runs the file through the shell and returns the first line of its output, line feed included,
  // up to 63 characters. No output gives an empty string.
  static std::string run(const fs::path& path) {
    FILE* pipe = ::popen(path.c_str(), "r");
    if (!pipe) return {};
    char buffer[64] = {};
    std::string out = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
    ::pclose(pipe);
    return out;
  }

  fs::path dir_;
};

TEST_F(SwapOnDisk, TheNewProgramRunsWithTheOldOnesMode) {
  const fs::path exe = dir_ / "velpra";
  write(exe, "#!/bin/sh\necho v1\n");
  // `chmod` ignores the umask, so the starting mode is exactly 0755 and the comparison after the
  // swap is meaningful.
  ASSERT_EQ(::chmod(exe.c_str(), 0755), 0);
  // Without a third argument the swap uses `system_swap_files()`, so this test runs the real
  // system calls.
  ASSERT_TRUE(put_update_in_place("#!/bin/sh\necho v2\n", exe));
  EXPECT_EQ(run(exe), "v2\n");
  struct stat info {};
  ASSERT_EQ(::stat(exe.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(read(swap_file_path(exe, kOldSuffix)), "#!/bin/sh\necho v1\n");
  EXPECT_FALSE(fs::exists(swap_file_path(exe, kNewSuffix)));
}

TEST_F(SwapOnDisk, APlantedLinkIsNotWrittenThrough) {
  const fs::path exe = dir_ / "velpra";
  const fs::path target = dir_ / "elsewhere";
  write(exe, "#!/bin/sh\necho v1\n");
  ASSERT_EQ(::chmod(exe.c_str(), 0755), 0);
  write(target, "precious");
  // The link stands where the new file will be written. The swap unlinks it first, so the bytes
  // land in a fresh regular file and "precious" stays intact.
  fs::create_symlink(target, swap_file_path(exe, kNewSuffix));
  ASSERT_TRUE(put_update_in_place("#!/bin/sh\necho v2\n", exe));
  EXPECT_EQ(read(target), "precious");
  EXPECT_EQ(run(exe), "v2\n");
}

TEST_F(SwapOnDisk, AnExecutableUnderARegularFileIsNotPutInPlace) {
  const fs::path file = dir_ / "plain";
  write(file, "x");
  // A path below a regular file cannot be resolved, so reading the permissions already fails and
  // no file is written or renamed.
  const auto got = put_update_in_place("v2", file / "velpra");
  ASSERT_FALSE(got);
  EXPECT_EQ(update_error_text(got.error()), "the update couldn't be put in place: Not a directory");
  EXPECT_EQ(read(file), "x");
}

}  // namespace
}  // namespace velpra::update
