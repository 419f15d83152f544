/*
 * Tests the path of the running program and the start of a detached one against the real system.
 * The detached program is a shell script that reports its arguments through a file, and the test
 * waits for that file.
 */
#include "framework/platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fw::platform {
namespace {

TEST(ExecutablePath, IsTheRunningTestProgramAndStaysPut) {
  const auto& path = executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(std::filesystem::exists(*path));
  EXPECT_EQ(&executable_path(), &path);
}

TEST(SpawnDetached, StartsTheProgramWithItsArgumentsOrSaysWhyNot) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("fw-spawn-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path helper = dir / "helper.sh";
  const fs::path out = dir / "args";
  // The script writes args.part and then renames it, so the loop below never reads a half-written
  // file. printf repeats its format for each argument: a split at the space would give
  // "--restart|two|words|".
  std::ofstream(helper) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out.string() << ".part'\nmv '"
                        << out.string() << ".part' '" << out.string() << "'\n";
  fs::permissions(helper, fs::perms::owner_all);
  ASSERT_TRUE(spawn_detached(helper, {"--restart", "two words"}));
  // The child runs on its own; its result is a file (real waiting: a process is the subject).
  std::string text;
  for (int i = 0; i < 500 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  EXPECT_EQ(text, "--restart|two words|");
  const auto missing = spawn_detached(dir / "missing", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fw::platform
