/*
 * Runs the folder check against real temporary folders, and the other two functions against a
 * manager with an in-memory database. The check tests count directory entries afterwards, so a
 * leftover probe file fails them. The fixture tests set the manager's folder and read it back, or
 * compare hand-made records with it.
 */
#include "src/downloads/folder_settings.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "src/testing/storage/test_database.h"

namespace velpra::downloads {
namespace {

namespace fs = std::filesystem;
using records::DownloadStatus;
using storage::testing::TempFolder;

TEST(DownloadFolderCheck, GivesTheFirstFailingChecksMessage) {
  TempFolder temp;
  // Serves twice: as a path that exists but is no folder, and as the single entry that must remain
  // after the successful check.
  std::ofstream(temp.path() / "file") << "x";
  // This relative path also names no folder that the test made, so the message shows that the full
  // path check comes first.
  EXPECT_EQ(check_download_folder("Manga"), std::unexpected("Choose a full path."));
  EXPECT_EQ(check_download_folder(temp.path() / "file"), std::unexpected("It is not a folder."));
  EXPECT_EQ(check_download_folder(temp.path() / "missing"), std::unexpected("It is not a folder."));
  EXPECT_TRUE(check_download_folder(temp.path()));
  // Only the file is left: the probe is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
  // A folder nobody may create files in, not even the superuser.
  const auto proc = check_download_folder("/proc");
  ASSERT_FALSE(proc);
  // Only the beginning is compared, because the rest is the system's own error text.
  EXPECT_TRUE(proc.error().starts_with("Velpra can't write there: ")) << proc.error();
}

TEST(DownloadFolderCheck, APlantedProbeNameIsNeitherFollowedNorRemoved) {
  TempFolder temp;
  const fs::path shared = temp.path() / "shared";
  const fs::path elsewhere = temp.path() / "precious.txt";
  fs::create_directory(shared);
  std::ofstream(elsewhere) << "keep me";
  // Must be exactly the first name `check_download_folder` tries. Both use the id of this same
  // process, so the names agree; with any other name the link would not be in the way and the test
  // would prove nothing.
  const fs::path probe = shared / (".velpra-" + std::to_string(::getpid()) + ".part");
  fs::create_symlink(elsewhere, probe);

  // The folder is writable, so the check must still succeed by moving on to a name with a random
  // suffix.
  EXPECT_TRUE(check_download_folder(shared));
  std::ifstream in(elsewhere);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Opening through the link with truncation would have left this file empty.
  EXPECT_EQ(text, "keep me");
  // `is_symlink` looks at the link itself, so this fails if the link was removed or replaced by a
  // plain file.
  EXPECT_TRUE(fs::is_symlink(probe));
  // Only the planted link is left: the probe made under the other name is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

class FolderSettingsTest : public ::testing::Test {
 protected:
  TempFolder temp;
  asio::io_context io;
  // Declared last because its initializer uses `temp` and `io`. The tests need no database rows,
  // so the manager gets the only handle to the database.
  DownloadsManager manager = build_downloads_manager(
      temp.path() / "downloads",
      images::make_image_pipeline(io, io.get_executor(), images::ImageFetch{},
                                  {.folder = temp.path() / "images"}),
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database()));
};

TEST_F(FolderSettingsTest, AppliesTheStoredFolder) {
  ASSERT_TRUE(apply_download_folder(manager, {.folder = (temp.path() / "mine").native()}));
  EXPECT_EQ(download_folder(manager), temp.path() / "mine");
  // The folder set just before is not the default, so the check after this tells "left as it was"
  // apart from "reset to the default".
  auto refused = apply_download_folder(manager, {.folder = "relative"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DownloadErrorKind::RelativeFolder);
  EXPECT_EQ(download_folder(manager), temp.path() / "mine");
  // Default preferences hold an empty folder text, which brings back the folder the manager was
  // built with.
  ASSERT_TRUE(apply_download_folder(manager, {}));
  EXPECT_EQ(download_folder(manager), temp.path() / "downloads");
}

TEST_F(FolderSettingsTest, FindsCompleteDownloadsOutsideTheCurrentFolder) {
  const std::string current = (temp.path() / "downloads").native();
  // Fills only the fields that matter here: the id to recognize the record by, the status and the
  // directory.
  auto record = [](std::string id, DownloadStatus status, std::optional<std::string> directory) {
    return records::DownloadRecord{
        .chapter_id = {std::move(id)}, .status = status, .directory = std::move(directory)};
  };
  // "suffix" starts with the same text as the current folder but has another last component,
  // "downloads-old", so a plain text prefix test would miss it. The last four lie outside too and
  // are left out only for their status.
  const std::vector<records::DownloadRecord> all = {
      record("inside", DownloadStatus::Complete, current + "/S/C"),
      record("no-folder", DownloadStatus::Complete, std::nullopt),
      record("elsewhere", DownloadStatus::Complete, "/mnt/old/S/C"),
      record("suffix", DownloadStatus::Complete, current + "-old/S/C"),
      record("running", DownloadStatus::Downloading, "/mnt/old/S/D"),
      record("queued", DownloadStatus::Queued, "/mnt/old/S/E"),
      record("paused", DownloadStatus::Paused, "/mnt/old/S/F"),
      record("failed", DownloadStatus::Failed, "/mnt/old/S/G"),
  };
  std::vector<std::string> ids;
  for (const auto& r : downloads_in_other_folders(manager, all)) ids.push_back(r.chapter_id.text);
  // The ids are compared unsorted, so the order of the input list must be kept.
  EXPECT_EQ(ids, (std::vector<std::string>{"no-folder", "elsewhere", "suffix"}));
}

}  // namespace
}  // namespace velpra::downloads
