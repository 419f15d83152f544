/*
 * Checks folder listing against real files in temporary folders: which entries appear and in what
 * order, how the limit cuts a large folder, and what error a missing folder gives. The first two
 * tests also run the page listing, which must keep the same order while dropping whatever is not
 * an image file.
 */
#include "src/archives/folder_listing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

using storage::testing::TempFolder;

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // listing reads the folder.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string fmt_page(int i) { return fmt::format("p{}.jpg", i); }

std::vector<std::string> names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> out;
  // The slash lets one comparison of strings check the folder flag along with name and order.
  for (const FolderEntry& e : entries) out.push_back(e.name + (e.is_folder ? "/" : ""));
  return out;
}

TEST(FolderListing, NaturalOrderWithoutHiddenNamesOrLinks) {
  TempFolder dir;
  for (const char* name : {"page10.jpg", "page2.jpg", "page 2.png", "Page 2.png", ".hidden.jpg",
                           "notes.txt", "page1.JPG"}) {
    write_file(dir.path() / name, "x");
  }
  // A folder with an image's name must be listed but must not count as a page.
  std::filesystem::create_directory(dir.path() / "sub.jpg");
  std::filesystem::create_symlink(dir.path() / "page2.jpg", dir.path() / "link.jpg");
  write_file(dir.path() / "bad\xff.jpg", "x");

  auto entries = list_local_folder(dir.path());
  ASSERT_TRUE(entries) << display(entries.error());
  EXPECT_EQ(names(*entries),
            (std::vector<std::string>{"bad\uFFFD.jpg", "notes.txt", "page1.JPG", "page2.jpg",
                                      "page10.jpg", "Page 2.png", "page 2.png", "sub.jpg/"}));
  // The name shows the replacement character, while the path must keep the raw byte to still reach
  // the file.
  EXPECT_EQ(entries->front().path, dir.path() / "bad\xff.jpg");

  auto pages = list_folder_pages(dir.path());
  ASSERT_TRUE(pages);
  std::vector<std::string> page_names;
  for (const auto& p : *pages) page_names.push_back(p.filename().string());
  EXPECT_EQ(page_names, (std::vector<std::string>{"bad\xff.jpg", "page1.JPG", "page2.jpg",
                                                  "page10.jpg", "Page 2.png", "page 2.png"}));
}

TEST(FolderListing, KeepsTheFirstTenThousandOfManyInNaturalOrder) {
  TempFolder dir;
  // 25000 files exceed twice the limit, so entries are cut both during reading and at the end.
  for (int i = 25000; i >= 1; --i) write_file(dir.path() / fmt_page(i), "");
  auto pages = list_folder_pages(dir.path());
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), kMaxFolderEntries);
  for (std::size_t i = 0; i < pages->size(); ++i) {
    // Index 9 must hold p10.jpg, which plain byte order would put before p2.jpg.
    ASSERT_EQ((*pages)[i].filename().string(), fmt_page(static_cast<int>(i) + 1));
  }
}

TEST(FolderListing, MissingFolderIsIo) {
  TempFolder dir;
  auto entries = list_local_folder(dir.path() / "absent");
  ASSERT_FALSE(entries);
  EXPECT_TRUE(entries.error().is<LocalError::Io>());
  EXPECT_EQ(display(entries.error()), "No such file or directory");
}

}  // namespace
}  // namespace velpra::archives
