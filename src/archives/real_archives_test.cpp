// Archives written by other tools open and list the same pages as ours.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "src/archives/archive_pages.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

// Asks the shell to look the tool up, so that a test can skip where it is not installed. Pass a
// plain program name: it goes into the command unquoted.
bool have(const char* tool) {
  return std::system(fmt::format("command -v {} >/dev/null 2>&1", tool).c_str()) == 0;
}

class RealArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(src() / "ch1");
    // The folder has to exist first, since ofstream creates none. notes.txt must not show up among
    // the pages.
    for (const char* name : {"ch1/10.jpg", "ch1/2.jpg", "ch1/été 1.png", "notes.txt"}) {
      // The long repeated run gives deflate something to shrink, and the name at the end makes the
      // contents differ.
      std::ofstream(src() / name, std::ios::binary) << std::string(5000, 'p') << name;
    }
  }
  std::filesystem::path src() const { return dir_.path() / "src"; }

  // Runs the command in the source folder and lists the pages of the archive it made.
  std::vector<std::string> pages_made_by(const std::string& command,
                                         const std::filesystem::path& out) {
    // The parentheses let a command redirect its own output to the archive, as the piped zip does,
    // while the outer redirect silences the rest.
    const std::string full =
        fmt::format("cd '{}' && ({}) >/dev/null 2>&1", src().string(), command);
    EXPECT_EQ(std::system(full.c_str()), 0) << command;
    auto archive = open_local_archive(out);
    // The path must be free for the next command, because zip and 7z update an archive they find
    // there. Later steps work from the opened archive.
    std::filesystem::remove(out);
    // The message is evaluated only on failure, so error() is not called on an opened archive.
    EXPECT_TRUE(archive) << command << ": " << display(archive.error());
    if (!archive) return {};
    auto entries = list_archive_entries(*archive);
    auto pages = list_archive_pages(*archive);
    EXPECT_TRUE(pages) << command;
    std::vector<std::string> names;
    for (const ArchivePage& p : *pages) {
      auto stream = open_archive_entry(*archive, p.index);
      EXPECT_TRUE(stream);
      // Copying reads the entry's data too, which listing the names would not prove readable.
      auto copied = copy_page_capped(*stream, dir_.path() / "page");
      EXPECT_TRUE(copied) << command << ": " << display(copied.error());
      // p.index counts within the full entry list, not among the pages, so the name is looked up
      // in `entries`.
      names.push_back((*entries)[p.index].name);
    }
    return names;
  }

  storage::testing::TempFolder dir_;
};

// Natural order puts 2 before 10. The run "/" is a prefix of "/été ", so the numbered pages come
// before that name.
const std::vector<std::string> kExpected = {"ch1/2.jpg", "ch1/10.jpg", "ch1/été 1.png"};

TEST_F(RealArchives, InfoZipStoredDeflatedAndStreamed) {
  if (!have("zip")) GTEST_SKIP() << "zip is not installed";
  const auto out = dir_.path() / "a.cbz";
  EXPECT_EQ(pages_made_by(fmt::format("zip -r -9 '{}' .", out.string()), out), kExpected);
  EXPECT_EQ(pages_made_by(fmt::format("zip -r -0 '{}' .", out.string()), out), kExpected);
  // Written to a pipe, every entry gets a data descriptor.
  EXPECT_EQ(pages_made_by(fmt::format("zip -r -fd - . > '{}'", out.string()), out), kExpected);
}

TEST_F(RealArchives, PythonZipfileWithAndWithoutDataDescriptors) {
  if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
  const auto out = dir_.path() / "p.cbz";
  // Pipe has no tell or seek, which makes zipfile write data descriptors. The [2:] drops the
  // leading "./" from the names.
  const std::string script =
      "import sys, zipfile, os\n"
      "method = zipfile.ZIP_DEFLATED if sys.argv[2] == 'deflate' else zipfile.ZIP_STORED\n"
      "target = open(sys.argv[1], 'wb')\n"
      "class Pipe:\n"
      "    def __init__(s, f): s.f = f\n"
      "    def write(s, b): return s.f.write(b)\n"
      "    def flush(s): s.f.flush()\n"
      "sink = Pipe(target) if sys.argv[3] == 'stream' else target\n"
      "with zipfile.ZipFile(sink, 'w', method) as z:\n"
      "    for root, _, files in os.walk('.'):\n"
      "        for f in sorted(files): z.write(os.path.join(root, f)[2:])\n";
  std::ofstream(dir_.path() / "make.py") << script;
  for (const char* method : {"deflate", "store"}) {
    for (const char* mode : {"seek", "stream"}) {
      EXPECT_EQ(
          pages_made_by(fmt::format("python3 '{}' '{}' {} {}", (dir_.path() / "make.py").string(),
                                    out.string(), method, mode),
                        out),
          kExpected)
          << method << " " << mode;
    }
  }
}

TEST_F(RealArchives, SevenZip) {
  if (!have("7z")) GTEST_SKIP() << "7z is not installed";
  const auto out = dir_.path() / "s.cbz";
  // Level 9 compresses the entries, level 0 stores them as they are.
  EXPECT_EQ(pages_made_by(fmt::format("7z a -tzip -mx=9 '{}' .", out.string()), out), kExpected);
  EXPECT_EQ(pages_made_by(fmt::format("7z a -tzip -mx=0 '{}' .", out.string()), out), kExpected);
}

}  // namespace
}  // namespace velpra::archives
