/*
 * Runs the folder watch, the Trash and the user folders against real temporary directories. The
 * watch test takes its notices on another thread and hands them over through a mutex and a
 * condition variable. The other tests redirect process-wide environment variables into a scratch
 * home and restore them afterwards, so they must not run beside other threads that read the
 * environment.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "framework/platform/folder_watch.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/trash.h"
#include "framework/platform/user_folders.h"

namespace fw::platform {
namespace {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    std::string pattern = ::testing::TempDir() + "velpra-files-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer; on failure the path
    // stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(FolderWatch, ReportsAChangeOnceAndStopsWhenDropped) {
  fw::testing::offscreen_platform();
  Scratch scratch;
  EXPECT_EQ(watch_folder((scratch.path() / "missing").string(), [](auto) {}), nullptr);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::string>> seen;
  // The callback runs on the watch thread and captures these locals by reference. The handle is
  // declared after them and so is destroyed first, even when an assertion returns early.
  auto handle = watch_folder(scratch.path().string(), [&](std::vector<std::string> paths) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(paths));
    changed.notify_all();
  });
  ASSERT_NE(handle, nullptr);
  touch(scratch.path() / "new.txt");
  {
    std::unique_lock lock(mutex);
    // The predicate covers a notice that arrives before the wait begins as well as spurious
    // wake-ups.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return !seen.empty(); }));
    // The notice names the watched folder, not the new file in it.
    EXPECT_EQ(seen[0], std::vector<std::string>{scratch.path().string()});
  }
  // Dropping the handle takes the lock the callback runs under, so a running call finishes first
  // and none follows; the count read next is final.
  handle.reset();
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex);
    count = seen.size();
  }
  touch(scratch.path() / "later.txt");
  std::unique_lock lock(mutex);
  EXPECT_FALSE(
      changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return seen.size() > count; }));
}

class HomeInScratch : public ::testing::Test {
 protected:
  HomeInScratch() {
    // Copied before setenv can invalidate the pointer; an empty optional means the variable was
    // unset and must be unset again.
    if (const char* h = getenv("HOME")) home_ = h;
    if (const char* d = getenv("XDG_DATA_HOME")) data_ = d;
    fs::create_directories(scratch_.path() / "home/.local/share");
    setenv("HOME", (scratch_.path() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch_.path() / "home/.local/share").c_str(), 1);
  }
  ~HomeInScratch() override {
    home_ ? setenv("HOME", home_->c_str(), 1) : unsetenv("HOME");
    data_ ? setenv("XDG_DATA_HOME", data_->c_str(), 1) : unsetenv("XDG_DATA_HOME");
  }
  Scratch scratch_;
  std::optional<std::string> home_, data_;
};

TEST_F(HomeInScratch, MoveToTrashGivesTheItemWithItsInfoFile) {
  fs::path file = scratch_.path() / "home/page.txt";
  touch(file);
  auto item = move_to_trash(file.string());
  ASSERT_TRUE(item.has_value()) << item.error();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(*item));
  // For Trash/files/page.txt the two steps up give Trash, and the record is then
  // Trash/info/page.txt.trashinfo.
  fs::path trash = fs::path(*item).parent_path().parent_path();
  EXPECT_TRUE(fs::exists(trash / "info" / (fs::path(*item).filename().string() + ".trashinfo")));

  auto missing = move_to_trash((scratch_.path() / "home/none").string());
  EXPECT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().empty());
  // A lone 0xE9 opens a UTF-8 sequence that never continues, so the path is refused before Qt sees
  // it.
  auto not_text = move_to_trash((scratch_.path() / "home/caf\xE9").string());
  EXPECT_FALSE(not_text.has_value());
}

TEST_F(HomeInScratch, UserFoldersComeFromTheDesktop) {
  fw::testing::offscreen_platform();
  auto folders = user_folders();
  ASSERT_TRUE(folders.home.has_value());
  EXPECT_EQ(*folders.home, (scratch_.path() / "home").string());
}

}  // namespace
}  // namespace fw::platform
