#include "src/archives/cbz_export.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "src/archives/archive_pages.h"
#include "base/images/pixels.h"
#include "base/images/png.h"
#include "src/testing/archives/local_files.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

namespace fs = std::filesystem;
using storage::testing::read_file;
using testing::write_file;

// The command's standard output, or none when it could not run or failed.
std::optional<std::string> run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
    out.append(buffer.data(), n);
  if (pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

// The output of a long-running command, read until a line holds `until` (or the command ends);
// then its whole process group is stopped. The command prints its process id on the first line
// and becomes its own group's leader.
std::string run_until(const std::string& command, const std::string& until) {
  const std::string full = "echo $$; exec setsid " + command + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(full.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  std::array<char, 4096> line{};
  pid_t group = 0;
  if (fgets(line.data(), line.size(), pipe.get())) group = std::atoi(line.data());
  bool stopped = false;
  while (fgets(line.data(), line.size(), pipe.get())) {
    out += line.data();
    if (!stopped && group > 0 && out.find(until) != std::string::npos) {
      kill(-group, SIGTERM);
      stopped = true;
    }
  }
  return out;
}

class CbzExport : public ::testing::Test {
 protected:
  CbzExport() {
    write_file(dir_.path() / "in" / "a.JPG", "first page");
    write_file(dir_.path() / "in" / "b.png", std::string(70000, 'b'));
    write_file(dir_.path() / "in" / "sub" / "c", "third");
  }
  std::vector<fs::path> pages() const {
    return {dir_.path() / "in" / "a.JPG", dir_.path() / "in" / "b.png",
            dir_.path() / "in" / "sub" / "c"};
  }
  fs::path out() const { return dir_.path() / "Chapter 5.cbz"; }
  storage::testing::TempFolder dir_;
};

TEST(CbzNames, NumberedFromOneWithTheLowerCaseExtension) {
  EXPECT_EQ(cbz_entry_name(1, "/x/page-01.PNG"), "0001.png");
  EXPECT_EQ(cbz_entry_name(12, "/x/12"), "0012.jpg");
  EXPECT_EQ(cbz_entry_name(10000, "p.webp"), "10000.webp");
  EXPECT_EQ(cbz_partial_path("/d/Chapter 5.cbz"), "/d/Chapter 5.cbz.partial");
  EXPECT_EQ(cbz_partial_path("/d/Chapter"), "/d/Chapter.cbz.partial");
}

TEST_F(CbzExport, PagesAreStoredInOrderAndReopen) {
  write_file(out(), "an older export");
  ASSERT_TRUE(write_cbz(pages(), out()));
  EXPECT_FALSE(fs::exists(cbz_partial_path(out())));

  auto archive = open_local_archive(out());
  ASSERT_TRUE(archive);
  auto entries = list_archive_entries(*archive);
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  std::vector<std::string> contents;
  for (const ArchiveEntry& e : *entries) {
    names.push_back(e.name);
    auto stream = open_archive_entry(*archive, e.index);
    ASSERT_TRUE(stream);
    auto bytes = read_entry_bytes(*stream, 1 << 20);
    ASSERT_TRUE(bytes);
    contents.push_back(*bytes);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"0001.jpg", "0002.png", "0003.jpg"}));
  EXPECT_EQ(contents, (std::vector<std::string>{"first page", std::string(70000, 'b'), "third"}));

  // Debian's own lister sees stored entries of 1 January 1980, regular files rw-r--r--.
  auto listing = run("zipinfo -T '" + out().string() + "' 2>&1");
  if (!listing) GTEST_SKIP() << "zipinfo is not installed (package unzip)";
  for (const char* name : {"0001.jpg", "0002.png", "0003.jpg"}) {
    const std::size_t at = listing->find(name);
    ASSERT_NE(at, std::string::npos) << *listing;
    const std::string line =
        listing->substr(listing->rfind('\n', at) + 1, at - listing->rfind('\n', at) - 1);
    EXPECT_TRUE(line.starts_with("-rw-r--r--")) << line;
    EXPECT_NE(line.find(" unx "), std::string::npos) << line;
    EXPECT_NE(line.find(" stor "), std::string::npos) << line;
    EXPECT_NE(line.find("19800101.000000"), std::string::npos) << line;
  }
  EXPECT_TRUE(run("unzip -tq '" + out().string() + "' >/dev/null 2>&1")) << "unzip -t failed";
}

TEST_F(CbzExport, NoPagesGiveAnEmptyArchive) {
  ASSERT_TRUE(write_cbz({}, out()));
  auto archive = open_local_archive(out());
  ASSERT_TRUE(archive);
  auto entries = list_archive_entries(*archive);
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST_F(CbzExport, AMissingPageLeavesTheDestinationAsItWas) {
  write_file(out(), "an older export");
  std::vector<fs::path> with_missing = pages();
  with_missing.insert(with_missing.begin() + 1, dir_.path() / "in" / "gone.jpg");
  auto written = write_cbz(with_missing, out());
  ASSERT_FALSE(written);
  EXPECT_EQ(display(written.error()), "No such file or directory");
  EXPECT_EQ(read_file(out()), "an older export");
  // The failed attempt's partial file stays beside it, and the next export truncates it.
  EXPECT_TRUE(fs::exists(cbz_partial_path(out())));

  // A page that opens but cannot be read (a folder) fails when the writer reads it, with the
  // system's text, not the writer's.
  with_missing[1] = dir_.path() / "in" / "sub";
  auto refused = write_cbz(with_missing, out());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<LocalError::Io>()) << display(refused.error());
  EXPECT_EQ(display(refused.error()), "Is a directory");
  EXPECT_EQ(read_file(out()), "an older export");
  // The writer fills the partial file itself: the first page, written before the failure, stays.
  const std::string incomplete = read_file(cbz_partial_path(out()));
  EXPECT_EQ(incomplete.substr(0, 4), std::string("PK\3\4"));
  EXPECT_NE(incomplete.find("first page"), std::string::npos);

  ASSERT_TRUE(write_cbz(pages(), out()));
  EXPECT_FALSE(fs::exists(cbz_partial_path(out())));

  auto unwritable = write_cbz(pages(), dir_.path() / "no folder" / "x.cbz");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(display(unwritable.error()), "No such file or directory");
}

TEST_F(CbzExport, APageTooLargeForAPlainEntryIsRefusedBeforeItIsAdded) {
  // Sparse: no 4 GiB are written.
  const fs::path huge = dir_.path() / "in" / "huge.jpg";
  write_file(huge, "");
  fs::resize_file(huge, 4'294'967'295u);
  std::vector<fs::path> with_huge = pages();
  with_huge.push_back(huge);
  auto written = write_cbz(with_huge, out());
  ASSERT_FALSE(written);
  EXPECT_EQ(display(written.error()), "a page is too large for a CBZ entry");
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_TRUE(fs::exists(cbz_partial_path(out())));
}

// Another comic reader opens the export: MComix under a virtual display, when both are there.
// It logs which archive reader it chose and each page it made available.
TEST_F(CbzExport, OpensInMComix) {
  if (!run("command -v mcomix && command -v xvfb-run")) {
    GTEST_SKIP() << "MComix or xvfb-run is not installed (Debian packages mcomix, xvfb)";
  }
  std::vector<fs::path> pngs;
  for (std::uint8_t i = 0; i < 3; ++i) {
    images::RgbaImage picture{40, 60, std::vector<std::uint8_t>(40 * 60 * 4, 0)};
    for (std::size_t p = 0; p < picture.pixels.size(); p += 4) {
      picture.pixels[p] = static_cast<std::uint8_t>(80 * i);
      picture.pixels[p + 3] = 255;
    }
    auto png = images::encode_png(picture);
    ASSERT_TRUE(png);
    pngs.push_back(dir_.path() / "png" / ("page " + std::to_string(i) + ".PNG"));
    write_file(pngs.back(), std::string(png->begin(), png->end()));
  }
  ASSERT_TRUE(write_cbz(pngs, out()));
  fs::create_directories(dir_.path() / "home");
  fs::create_directories(dir_.path() / "tmp");
  // MComix keeps running until it is stopped: it is stopped once it logs the last page, the
  // time limit only ends a reader that never gets there.
  const std::string command = "env -C '" + dir_.path().string() + "' HOME='" +
                              (dir_.path() / "home").string() + "' TMPDIR='" +
                              (dir_.path() / "tmp").string() +
                              "' timeout 120 xvfb-run -a mcomix -W debug '" + out().string() + "'";
  const std::string log = run_until(command, "Page 3 is available");
  EXPECT_NE(log.find("Archive handler ZipArchive for archive"), std::string::npos) << log;
  for (const char* name : {"\"0001.png\"", "\"0002.png\"", "\"0003.png\""}) {
    EXPECT_NE(log.find(name), std::string::npos) << name;
  }
  EXPECT_NE(log.find("Page 3 is available"), std::string::npos) << log;
}

}  // namespace
}  // namespace velpra::archives
