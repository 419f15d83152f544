/*
 * Checks the licence notices from three sides: the file that gets written, what the user is told
 * when writing fails, and whether the text names the packages the built program links to. The
 * first tests call write_license_notices on scratch folders, while the toast test goes through
 * open_license_notices with a redirected runtime folder. The last test runs system tools on the
 * real program and skips where it can't.
 */
#include "app/pages/settings/licenses.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "framework/app/test_app.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::pages::settings {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the carriage return check below relies on.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the command's standard output. The exit status is dropped and a pipe that can't be
// opened gives an empty string, so callers see failure only as missing output.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(LicenseNotices, TheFileHoldsFiveSectionsWithLineFeedsOnly) {
  vorl::testing::ScratchFolder folder;
  const auto written = write_license_notices(folder.path());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, folder.path() / "Velpra third-party notices.txt");
  const std::string text = read_text(*written);
  EXPECT_TRUE(text.starts_with("Velpra: third-party notices\n"));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::istringstream lines(text);
  int rules = 0;
  // Counts lines of exactly 78 equals signs; the ten expected are two for each of the five
  // sections.
  for (std::string line; std::getline(lines, line);) rules += line == std::string(78, '=');
  EXPECT_EQ(rules, 10);
  // A second press writes it again over the first.
  std::ofstream(*written) << "stale";
  ASSERT_TRUE(write_license_notices(folder.path()));
  EXPECT_EQ(read_text(*written), text);
}

TEST(LicenseNotices, AFolderThatCannotHoldTheFileGivesTheSystemsText) {
  vorl::testing::ScratchFolder folder;
  // A regular file stands where the folder should be, so opening a path below it fails.
  std::ofstream(folder.path() / "file") << "x";
  const auto written = write_license_notices(folder.path() / "file");
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
}

// A file of that name that may not be written, or a link in its place, fails with the system's
// text and is left as it was.
TEST(LicenseNotices, AFileThatMayNotBeWrittenIsLeftAsItWas) {
  vorl::testing::ScratchFolder folder;
  const fs::path target = folder.path() / "Velpra third-party notices.txt";
  // The link points at a file that doesn't exist. Following it would create that file through
  // O_CREAT, so its absence afterwards shows that the link was refused.
  fs::create_symlink(folder.path() / "elsewhere.txt", target);
  auto written = write_license_notices(folder.path());
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_FALSE(fs::exists(folder.path() / "elsewhere.txt")) << "the link is not followed";
  // Removes the link itself; otherwise the next write would go through it to elsewhere.txt.
  fs::remove(target);

  // Root passes over permission bits. The skip stands here so that the link half above still runs
  // for root.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  std::ofstream(target) << "old";
  // With only the read bit left, open fails before O_TRUNC can empty the file, so "old" survives.
  fs::permissions(target, fs::perms::owner_read);
  written = write_license_notices(folder.path());
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_EQ(read_text(target), "old");
}

// A press whose file cannot be written opens nothing, logs the warning and tells the user why.
TEST(LicenseNotices, APressThatCannotWriteTheFileShowsAnErrorToast) {
  vorl::testing::ScratchFolder runtime;
  const fs::path folder = runtime.path() / "velpra";
  // A folder can't be opened for writing, not even by root, so this failure needs no skip.
  fs::create_directories(folder / "Velpra third-party notices.txt");  // a folder in its place
  fs::permissions(runtime.path(), fs::perms::owner_all);
  fs::permissions(folder, fs::perms::owner_all);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer from getenv; nullopt keeps "unset" apart from
  // "set but empty".
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  vorl::testing::LogCapture log;
  fw::TestApp t;
  t.update([](fw::App& app) { open_license_notices(app); });
  // Put back before the assertions, since a failing ASSERT returns early and would leave later
  // tests with the scratch folder.
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  bool logged = false;
  for (const auto& record : log.records())
    logged = logged || record.message.starts_with("the license notices can't be written error=");
  EXPECT_TRUE(logged);
  const auto toasts = t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  ASSERT_EQ(toasts.size(), 1U);
  // Both are dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(toasts[0].title && toasts[0].description);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title), "Could not write the licenses");
  EXPECT_FALSE(vorl::components::toast_plain_text(*toasts[0].description).empty());
  EXPECT_EQ(toasts[0].color, vorl::theme::ColorRole::Error);
}

// Every library package the built program loads, but the C and C++ runtimes and the sanitizers'
// (a sanitizer build by g++ loads those as shared libraries; the shipped program never does), is
// named.
TEST(LicenseNotices, EveryLoadedPackageIsListed) {
#ifdef VELPRA_PROGRAM
  if (!fs::exists(VELPRA_PROGRAM) || run("command -v ldd dpkg").empty())
    GTEST_SKIP() << "needs the built program, ldd and dpkg";
  const std::string notices(license_notices_text());
  // A set, as one package may own several of the loaded libraries.
  std::set<std::string> missing;
  std::istringstream libraries(run(std::string("ldd '") + VELPRA_PROGRAM + "'"));
  for (std::string line; std::getline(libraries, line);) {
    const auto arrow = line.find("=> /");
    if (arrow == std::string::npos) continue;
    // Skips "=> " and keeps the slash: "libz.so.1 => /lib/libz.so.1 (0x7f00)" gives
    // "/lib/libz.so.1" once cut at the space.
    std::string path = line.substr(arrow + 3);
    path = path.substr(0, path.find(' '));
    std::string owner = run("dpkg -S \"$(readlink -f '" + path + "')\" 2>/dev/null");
    // dpkg knows a file by the path its package recorded, which may be the one before links are
    // resolved, so that is asked second.
    if (owner.empty()) owner = run("dpkg -S '" + path + "' 2>/dev/null");
    if (owner.empty()) continue;
    // "zlib1g:amd64: /usr/lib/libz.so.1" gives "zlib1g".
    const std::string package = owner.substr(0, owner.find(':'));
    if (package == "libc6" || package == "libstdc++6" || package == "libgcc-s1") continue;
    if (package.starts_with("libasan") || package.starts_with("libubsan")) continue;
    // The bracket and the space make the match whole: "(libfoo1 " isn't found in "(libfoo10 ".
    if (notices.find("(" + package + " ") == std::string::npos) missing.insert(package);
  }
  EXPECT_TRUE(missing.empty()) << "not in the notices (run scripts/gen-notices with the built "
                                  "program): "
                               << ::testing::PrintToString(missing);
#else
  GTEST_SKIP() << "the program's path is not known to this build";
#endif
}

}  // namespace
}  // namespace velpra::ui::pages::settings
