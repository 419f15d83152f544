/*
 * Checks how archives are opened, listed, ordered and copied, using small ZIP files built on disk
 * for each test. The usual path is to write an archive, sometimes change its bytes, open it, list
 * its pages and compare either the page names or the exact error text. Limits are tested on both
 * sides, at the last allowed value and just past it. Damage is done between writing and opening,
 * because opening reads the central directory and a later change to the file would not reach an
 * archive already open.
 */
#include "src/archives/archive_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "src/testing/archives/zip_writer.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

using testing::write_zip;
using testing::ZipEntry;

// Tests share one path, a.cbz, inside the fixture's own folder, so a second write within a test
// replaces the archive that earlier results came from.
class ArchivePages : public ::testing::Test {
 protected:
  std::filesystem::path zip_path() const { return dir_.path() / "a.cbz"; }
  // An open failure and a listing failure come back through the same result. Tests that must
  // change bytes between writing and opening do these steps themselves.
  std::expected<std::vector<ArchivePage>, LocalError> pages_of(
      const std::vector<ZipEntry>& entries) {
    write_zip(zip_path(), entries);
    auto archive = open_local_archive(zip_path());
    if (!archive) return std::unexpected(archive.error());
    return list_archive_pages(*archive);
  }
  // The stored names of the pages, in page order.
  std::vector<std::string> page_names(const std::vector<ArchivePage>& pages) {
    // A page's index is its position in the central directory, so it can subscript the entry list,
    // which is in stored order. This holds only while a.cbz is still the file the pages were
    // listed from.
    auto archive = open_local_archive(zip_path());
    auto entries = list_archive_entries(*archive);
    std::vector<std::string> out;
    for (const ArchivePage& p : pages) out.push_back((*entries)[p.index].name);
    return out;
  }
  storage::testing::TempFolder dir_;
};

TEST_F(ArchivePages, KeepsImagesInNaturalOrderAndSkipsEverythingElse) {
  auto pages = pages_of({
      {.name = "ch2/001.jpg", .bytes = "x"},
      {.name = "ch1\\010.PNG", .bytes = "x", .deflate = false},
      {.name = "ch1/", .folder = true},
      {.name = "ch1/2.webp", .bytes = "x"},
      {.name = "__MACOSX/ch1/._2.webp", .bytes = "x"},
      {.name = "ch1/._3.jpg", .bytes = "x"},
      {.name = "ch1/.thumb.jpg", .bytes = "x"},
      {.name = "Thumbs.db", .bytes = "x"},
      {.name = "ComicInfo.xml", .bytes = "<ComicInfo/>"},
      {.name = "notes.txt", .bytes = "x"},
      {.name = "link.jpg", .bytes = "target.jpg", .symlink = true},
      {.name = "secret.jpg", .bytes = "x", .encrypt = true},
      {.name = "caf\x82.gif", .bytes = "x", .cp437 = true},
      {.name = "Caf\xc3\xa9.gif", .bytes = "x"},
      // Valid UTF-8 without the flag is read as UTF-8, a control character and all.
      {.name = "b\x01\xc3\xa9.gif", .bytes = "x", .cp437 = true},
  });
  ASSERT_TRUE(pages) << display(pages.error());
  // Natural order compares numbers by value, so 2.webp comes before 010.PNG, where plain byte
  // order would put "010" first. The two café names differ only in case and compare equal, so
  // stored order decides: the one decoded from code page 437 (0x82 is é) was written first. The
  // backslash in the stored ch1\010.PNG has become "/".
  EXPECT_EQ(page_names(*pages),
            (std::vector<std::string>{"b\x01\xc3\xa9.gif", "café.gif", "Café.gif", "ch1/2.webp",
                                      "ch1/010.PNG", "ch2/001.jpg"}));
  std::vector<std::string> extensions;
  for (const ArchivePage& p : *pages) extensions.push_back(p.extension);
  EXPECT_EQ(extensions, (std::vector<std::string>{"gif", "gif", "gif", "webp", "png", "jpg"}));
}

TEST_F(ArchivePages, ExactlyThreeThousandPagesPassAndOneMoreFails) {
  std::vector<ZipEntry> entries;
  for (int i = 1; i <= 3000; ++i)
    entries.push_back({.name = fmt::format("{}.jpg", i), .bytes = ""});
  // Makes 3001 entries but still 3000 pages, so a limit that counted entries would fail here.
  entries.push_back({.name = "extra.txt", .bytes = ""});
  auto pages = pages_of(entries);
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(pages->size(), 3000u);

  entries.push_back({.name = "3001.jpg", .bytes = ""});
  pages = pages_of(entries);
  ASSERT_FALSE(pages);
  EXPECT_EQ(display(pages.error()), "the archive is too large to open (over 3000 pages)");
}

TEST_F(ArchivePages, DeclaredPageSizeLimitHoldsEvenForTheLastEntry) {
  write_zip(zip_path(), {{.name = "1.jpg", .bytes = "a", .deflate = false},
                         {.name = "2.jpg", .bytes = "b", .deflate = false}});
  // Only the declared size grows; the stored data is still one byte. 64 * 1024 * 1024 = 67,108,864
  // is the last size allowed.
  testing::patch_declared_size(zip_path(), "2.jpg", 67'108'864);
  auto archive = open_local_archive(zip_path());
  ASSERT_TRUE(archive) << display(archive.error());
  EXPECT_TRUE(list_archive_pages(*archive));

  testing::patch_declared_size(zip_path(), "2.jpg", 67'108'865);
  archive = open_local_archive(zip_path());
  ASSERT_TRUE(archive) << display(archive.error());
  auto pages = list_archive_pages(*archive);
  ASSERT_FALSE(pages);
  EXPECT_EQ(display(pages.error()), "the archive is too large to open (a page is over 64 MB)");
}

TEST_F(ArchivePages, DeclaredTotalOverTwoGigabytesFails) {
  std::vector<ZipEntry> entries;
  // The first 32 pages will declare 64 MiB each: 32 * 67,108,864 = 2,147,483,648, exactly the
  // total allowed. The 33rd is empty and adds nothing yet.
  for (int i = 0; i < 33; ++i) {
    entries.push_back(
        {.name = fmt::format("{}.jpg", i), .bytes = i < 32 ? "x" : "", .deflate = false});
  }
  write_zip(zip_path(), entries);
  for (int i = 0; i < 32; ++i)
    testing::patch_declared_size(zip_path(), fmt::format("{}.jpg", i), 67'108'864);
  auto archive = open_local_archive(zip_path());
  ASSERT_TRUE(archive) << display(archive.error());
  auto pages = list_archive_pages(*archive);
  ASSERT_TRUE(pages) << "exactly 2 GiB is allowed";

  // Brings the total to 2,147,483,650. No single page is over 64 MiB, so only the limit on the sum
  // can refuse this.
  testing::patch_declared_size(zip_path(), "32.jpg", 2);
  archive = open_local_archive(zip_path());
  pages = list_archive_pages(*archive);
  ASSERT_FALSE(pages);
  EXPECT_EQ(display(pages.error()), "the archive is too large to open (over 2 GB of pages)");
}

TEST_F(ArchivePages, NotAZipArchiveIsAnArchiveError) {
  std::ofstream(zip_path(), std::ios::binary) << "this is no archive";
  auto archive = open_local_archive(zip_path());
  ASSERT_FALSE(archive);
  EXPECT_TRUE(archive.error().is<LocalError::Archive>());
  // Only the prefix is compared, since the rest is the ZIP reader's own text.
  EXPECT_TRUE(display(archive.error()).starts_with("the archive can't be read: "))
      << display(archive.error());

  auto missing = open_local_archive(dir_.path() / "missing.cbz");
  ASSERT_FALSE(missing);
  EXPECT_EQ(display(missing.error()), "No such file or directory");
}

// An end-of-central-directory record claiming more entries than allowed, with no directory.
std::string eocd_claiming(std::uint16_t entries) {
  // The explicit length keeps the zero bytes; without it the string would end after the four
  // signature bytes.
  std::string r("PK\5\6\0\0\0\0", 8);
  // The count is stored twice, for this disk and for the whole archive, low byte first. With the
  // 10 zero bytes after it the record is 8 + 4 + 10 = 22 bytes.
  for (int i = 0; i < 2; ++i)
    r += {static_cast<char>(entries & 0xFF), static_cast<char>(entries >> 8)};
  r += std::string(10, '\0');
  return r;
}

std::string zip64_claiming(std::uint64_t entries) {
  // Gives the low `n` bytes of `v`, lowest first: 500,001 is 0x07A121, so its 8 bytes start 21 A1
  // 07 and the rest are zero.
  const auto le = [](std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  // The 44 is the record's length without its first 12 bytes (signature and this field): 56 - 12.
  // The locator below gives the record's offset as 0, so the record must stay at the very start of
  // the file.
  std::string record = "PK\6\6" + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) +
                       le(entries, 8) + le(entries, 8) + le(0, 8) + le(0, 8);
  std::string locator = "PK\6\7" + le(0, 4) + le(0, 8) + le(1, 4);
  // A 16-bit count cannot hold 500,001; all bits set sends the reader to the Zip64 record for the
  // real one.
  return record + locator + eocd_claiming(0xFFFF);
}

TEST_F(ArchivePages, RefusesCentralDirectoriesOverHalfAMillionEntries) {
  // The file has no directory behind the claim, so the expected text can only come from the
  // claimed count, one over the limit.
  std::ofstream(zip_path(), std::ios::binary) << zip64_claiming(500'001);
  auto archive = open_local_archive(zip_path());
  ASSERT_FALSE(archive);
  EXPECT_EQ(display(archive.error()), "the archive can't be read: it has over 500000 entries");
}

// Entries that are no pages count towards no limit, however many there are.
TEST_F(ArchivePages, AHundredThousandOtherEntriesLeaveTheTwoPages) {
  std::vector<ZipEntry> entries{{.name = "2.jpg", .bytes = "b"}};
  for (int i = 0; i < 100'000; ++i)
    entries.push_back({.name = fmt::format("notes/{}.txt", i), .bytes = "", .deflate = false});
  // The page that sorts first is stored last, at index 100,001, so the result also shows that
  // sorting keeps each page's index.
  entries.push_back({.name = "1.jpg", .bytes = "a"});
  auto pages = pages_of(entries);
  ASSERT_TRUE(pages) << display(pages.error());
  EXPECT_EQ(page_names(*pages), (std::vector<std::string>{"1.jpg", "2.jpg"}));
}

TEST_F(ArchivePages, CopyStopsAnEntryThatInflatesPastItsDeclaredSize) {
  write_zip(zip_path(), {{.name = "bomb.jpg", .bytes = std::string(67'108'865, '\0')},
                         {.name = "ok.jpg", .bytes = std::string(67'108'864, '\0')}});
  // With 1024 declared, the listing accepts the entry, and only counting the bytes as they inflate
  // can reveal the one byte too many.
  testing::patch_declared_size(zip_path(), "bomb.jpg", 1024);
  auto archive = open_local_archive(zip_path());
  ASSERT_TRUE(archive) << display(archive.error());
  auto pages = list_archive_pages(*archive);
  ASSERT_TRUE(pages) << display(pages.error());
  ASSERT_EQ(pages->size(), 2u);

  // Takes a stored position, not a page number: bomb.jpg was written first.
  auto bomb = open_archive_entry(*archive, 0);
  ASSERT_TRUE(bomb);
  const auto out = dir_.path() / "bomb.jpg";
  auto copied = copy_page_capped(*bomb, out);
  ASSERT_FALSE(copied);
  EXPECT_EQ(display(copied.error()), "the archive is too large to open (a page is over 64 MB)");
  EXPECT_FALSE(std::filesystem::exists(out));

  auto ok = open_archive_entry(*archive, 1);
  ASSERT_TRUE(ok);
  copied = copy_page_capped(*ok, dir_.path() / "ok.jpg");
  ASSERT_TRUE(copied) << display(copied.error());
  EXPECT_EQ(*copied, 67'108'864u);
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "ok.jpg"), 67'108'864u);
}

TEST_F(ArchivePages, ChecksumMismatchIsAnIoFailureOfTheCopy) {
  // Stored without compression so that the page's bytes can be found and changed in the file as
  // they are.
  write_zip(zip_path(), {{.name = "1.jpg", .bytes = "page bytes", .deflate = false}});
  std::string bytes;
  {
    std::ifstream in(zip_path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t at = bytes.find("page bytes");
  ASSERT_NE(at, std::string::npos);
  // Changes one byte without moving any other, so headers and offsets still fit and only the
  // checksum is wrong. Opening the archive and the entry therefore succeeds, and the failure
  // appears during the copy.
  bytes[at] = 'P';
  std::ofstream(zip_path(), std::ios::binary | std::ios::trunc) << bytes;

  auto archive = open_local_archive(zip_path());
  ASSERT_TRUE(archive);
  auto entry = open_archive_entry(*archive, 0);
  ASSERT_TRUE(entry);
  auto copied = copy_page_capped(*entry, dir_.path() / "1.jpg");
  ASSERT_FALSE(copied);
  EXPECT_TRUE(copied.error().is<LocalError::Io>()) << display(copied.error());
}

// A file that cannot be opened gives an empty string, which the caller notices when its search for
// a header finds nothing.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A local header that cannot be read fails the whole listing, even one of an entry that is no
// page; the ComicInfo reader passes over such an entry.
TEST_F(ArchivePages, ALocalHeaderThatCannotBeReadFailsTheListing) {
  struct Case {
    const char* what;
    std::size_t at;  // into the header of the second entry
    std::string bytes;
    std::string text;
  };
  // Offset 28 holds the two-byte length of the extra field; 0xFFFF puts the start of the data
  // 65,535 bytes further on, far beyond this tiny file. Offset 0 is the header's signature.
  const std::vector<Case> cases{
      {"an extra field running past the end of the file", 28, "\xff\xff",
       "the archive can't be read: the data of notes.txt runs past the end of the file"},
      {"no local header where the directory points", 0, "XX",
       "the archive can't be read: the local header of notes.txt cannot be read"},
  };
  for (const Case& c : cases) {
    write_zip(zip_path(), {{.name = "1.jpg", .bytes = "page", .deflate = false},
                           {.name = "notes.txt", .bytes = "x", .deflate = false}});
    std::string bytes = file_bytes(zip_path());
    // The first local header is at 0, so searching from 1 finds the second entry's. Central
    // directory records have a different signature and do not match.
    const std::size_t header = bytes.find("PK\3\4", 1);
    ASSERT_NE(header, std::string::npos);
    bytes.replace(header + c.at, c.bytes.size(), c.bytes);
    std::ofstream(zip_path(), std::ios::binary | std::ios::trunc) << bytes;

    // Opening must still succeed, as the central directory is intact; the local headers are
    // checked by the listing.
    auto archive = open_local_archive(zip_path());
    ASSERT_TRUE(archive) << c.what << ": " << display(archive.error());
    auto pages = list_archive_pages(*archive);
    ASSERT_FALSE(pages) << c.what;
    EXPECT_EQ(display(pages.error()), c.text) << c.what;
  }
}

// A size of all bits set stands for the Zip64 field; an entry without one is damaged, and the
// file is there.
TEST_F(ArchivePages, AnEntrySizeWithoutItsZip64FieldIsADamagedArchive) {
  write_zip(zip_path(), {{.name = "1.jpg", .bytes = "a", .deflate = false},
                         {.name = "2.jpg", .bytes = "b", .deflate = false}});
  testing::patch_declared_size(zip_path(), "2.jpg", 0xFFFFFFFF);
  auto archive = open_local_archive(zip_path());
  // Refused on opening, before the listing could take the value for a page over 64 MiB.
  ASSERT_FALSE(archive);
  EXPECT_EQ(display(archive.error()),
            "the archive can't be read: it is damaged (an entry's size or offset is invalid)");
}

}  // namespace
}  // namespace velpra::archives
