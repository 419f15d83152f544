/*
 * Runs the folder choice on real directories in a scratch tree, whose two subfolders take the
 * place of the runtime and temporary folders. One test lets the folder be made and asks for it
 * twice; the other plants an unacceptable folder at the runtime path and expects a new one in the
 * temporary place.
 */
#include "framework/platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace fw::platform {
namespace {

namespace fs = std::filesystem;

struct PrivateScratch {
  PrivateScratch() {
    std::string pattern = (fs::temp_directory_path() / "fw-private-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    fs::create_directory(path / "runtime");
    fs::create_directory(path / "tmp");
  }
  ~PrivateScratch() {
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  PrivateFolderChecks checks() const {
    PrivateFolderChecks c;
    c.runtime_dir = path / "runtime";
    c.temp_dir = path / "tmp";
    return c;
  }
  fs::path path;
};

mode_t private_mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}

TEST(PrivateFolder, AMissingFolderIsMadeForThisUserOnly) {
  PrivateScratch s;
  const auto folder = private_file_folder("velpra", s.checks());
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, s.path / "runtime" / "velpra");
  EXPECT_EQ(private_mode_of(*folder), 0700U);
  // A second ask takes the same folder.
  EXPECT_EQ(private_file_folder("velpra", s.checks()), folder);
}

TEST(PrivateFolder, AFolderOthersCanReachIsRefusedForATemporaryOne) {
  struct Case {
    const char* what;
    // Puts the unacceptable entry at the path that will be tried; the scratch root gives room for
    // a link's target.
    void (*plant)(const fs::path& at, const fs::path& scratch);
    bool other_owner;
  };
  const Case cases[] = {
      {"a link", [](const fs::path& at, const fs::path& scratch) {
         // The target has mode 0700 and belongs to this user, so being a link is the one reason to
         // refuse it.
         fs::create_directory(scratch / "elsewhere");
         ::chmod((scratch / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(scratch / "elsewhere", at);
       }, false},
      {"mode 0755", [](const fs::path& at, const fs::path&) {
         // The mode is set separately because the umask may narrow it at creation.
         fs::create_directory(at);
         ::chmod(at.c_str(), 0755);
       }, false},
      {"another owner", [](const fs::path& at, const fs::path&) {
         // Giving a folder away needs privileges, so this one is good on disk and the replaced
         // owner check reports another user.
         fs::create_directory(at);
         ::chmod(at.c_str(), 0700);
       }, true},
  };
  for (const auto& c : cases) {
    // A new tree for each case keeps the planted entries from colliding.
    PrivateScratch s;
    c.plant(s.path / "runtime" / "velpra", s.path);
    auto checks = s.checks();
    if (c.other_owner)
      checks.owner = [](const fs::path&) -> std::optional<uid_t> { return ::geteuid() + 1; };
    const auto folder = private_file_folder("velpra", checks);
    ASSERT_TRUE(folder) << c.what;
    // The made folder's name ends in random characters, so its parent shows which place was used.
    EXPECT_EQ(folder->parent_path(), s.path / "tmp") << c.what;
    EXPECT_EQ(private_mode_of(*folder), 0700U) << c.what;
  }
}

}  // namespace
}  // namespace fw::platform
