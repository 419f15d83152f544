#include "app/pages/settings/licenses.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "ui-library/testing/scratch.h"

namespace velpra::ui::pages::settings {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  for (std::string line; std::getline(lines, line);) rules += line == std::string(78, '=');
  EXPECT_EQ(rules, 10);
  // A second press writes it again over the first.
  std::ofstream(*written) << "stale";
  ASSERT_TRUE(write_license_notices(folder.path()));
  EXPECT_EQ(read_text(*written), text);
}

TEST(LicenseNotices, AFolderThatCannotHoldTheFileGivesTheSystemsText) {
  vorl::testing::ScratchFolder folder;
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
  fs::create_symlink(folder.path() / "elsewhere.txt", target);
  auto written = write_license_notices(folder.path());
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_FALSE(fs::exists(folder.path() / "elsewhere.txt")) << "the link is not followed";
  fs::remove(target);

  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms::owner_read);
  written = write_license_notices(folder.path());
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_EQ(read_text(target), "old");
}

// Every library package the built program loads, but the C and C++ runtimes and the sanitizers'
// (a sanitizer build by g++ loads those as shared libraries; the shipped program never does), is
// named.
TEST(LicenseNotices, EveryLoadedPackageIsListed) {
#ifdef VELPRA_PROGRAM
  if (!fs::exists(VELPRA_PROGRAM) || run("command -v ldd dpkg").empty())
    GTEST_SKIP() << "needs the built program, ldd and dpkg";
  const std::string notices(license_notices_text());
  std::set<std::string> missing;
  std::istringstream libraries(run(std::string("ldd '") + VELPRA_PROGRAM + "'"));
  for (std::string line; std::getline(libraries, line);) {
    const auto arrow = line.find("=> /");
    if (arrow == std::string::npos) continue;
    std::string path = line.substr(arrow + 3);
    path = path.substr(0, path.find(' '));
    std::string owner = run("dpkg -S \"$(readlink -f '" + path + "')\" 2>/dev/null");
    if (owner.empty()) owner = run("dpkg -S '" + path + "' 2>/dev/null");
    if (owner.empty()) continue;
    const std::string package = owner.substr(0, owner.find(':'));
    if (package == "libc6" || package == "libstdc++6" || package == "libgcc-s1") continue;
    if (package.starts_with("libasan") || package.starts_with("libubsan")) continue;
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
