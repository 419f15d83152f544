/*
 * Pins down the dashboard layout text format and the storages that keep it. The first tests turn a
 * layout into text and back without touching a disk; the later ones drive a file storage in a
 * scratch folder and compare whole file contents after a change. Together they fix the life of a
 * record: read on demand, held in memory, written before `set` returns, and kept in memory when
 * the disk refuses. The last test covers which storage an app hands out, where the first choice
 * stays.
 */
#include "ui-library/components/dashboard/storage.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace vorl::components {
namespace {

using vorl::testing::read_file;
using vorl::testing::write_file;

TEST(DashboardLayoutText, WritesTheFileByteForByte) {
  // Sizes of any magnitude are written without an exponent.
  DashboardLayout layout{{"dashboard-sidebar-a", {15.5f, true}},
                         {"dashboard-panel-zz", {256.0f, false}},
                         {"dashboard-panel-big", {1e20f, false}},
                         {"dashboard-panel-tiny", {0.000001f, true}},
                         {"q\"b\\s", {30.0f, false}}};
  // Records come out in byte order of their keys, not in the order listed above, and no newline
  // ends the text. The 1e20 record shows short digits padded with zeros; the float's exact value
  // is 100000002004087734272, and the shorter form reads back to the same float.
  EXPECT_EQ(write_dashboard_layout(layout),
            "{\n"
            "  \"dashboard-panel-big\": {\n"
            "    \"size\": 100000000000000000000.0,\n"
            "    \"collapsed\": false\n"
            "  },\n"
            "  \"dashboard-panel-tiny\": {\n"
            "    \"size\": 0.000001,\n"
            "    \"collapsed\": true\n"
            "  },\n"
            "  \"dashboard-panel-zz\": {\n"
            "    \"size\": 256.0,\n"
            "    \"collapsed\": false\n"
            "  },\n"
            "  \"dashboard-sidebar-a\": {\n"
            "    \"size\": 15.5,\n"
            "    \"collapsed\": true\n"
            "  },\n"
            "  \"q\\\"b\\\\s\": {\n"
            "    \"size\": 30.0,\n"
            "    \"collapsed\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(write_dashboard_layout({}), "{}");
  auto back = read_dashboard_layout(write_dashboard_layout(layout));
  ASSERT_TRUE(back.has_value());
  // The floats are compared exactly, so the text must hold enough digits to restore a value such
  // as 0.000001f.
  EXPECT_EQ(*back, layout);
}

TEST(DashboardLayoutText, ReadsBothRecordFormsAndSkipsUnknownMembers) {
  struct Case {
    std::string_view text;
    DashboardLayout expected;
  };
  // A record may be an object, with its two members in either order, or an array of size then
  // collapsed. A record key that occurs twice is accepted and the last one wins, so "a" ends as 3
  // and false.
  const Case cases[] = {
      {R"({"a": {"size": 20, "collapsed": true, "extra": [1, {"x": null}]}})", {{"a", {20, true}}}},
      {R"( {"a": [12.5, false]} )", {{"a", {12.5f, false}}}},
      {R"({"a": [1, true], "b": {"collapsed": false, "size": 2}, "a": [3, false]})",
       {{"a", {3, false}}, {"b", {2, false}}}},
      {"{}", {}},
  };
  for (const auto& c : cases) {
    auto read = read_dashboard_layout(c.text);
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

TEST(DashboardLayoutText, RejectsMalformedFiles) {
  // A member repeated inside one record is an error, unlike a repeated record key. The other texts
  // cover a missing member, arrays one too short and one too long, a number given as a string, a
  // top level that isn't an object, cut-off text and text after the closing brace.
  for (std::string_view text : {
           R"({"a": {"size": 1, "size": 2, "collapsed": true}})",
           R"({"a": {"size": 1}})",
           R"({"a": [1]})",
           R"({"a": [1, true, 3]})",
           R"({"a": {"size": "1", "collapsed": true}})",
           "null",
           "",
           "[]",
           R"({"a": {"size": 1, "coll)",
           R"({} x)",
       }) {
    EXPECT_FALSE(read_dashboard_layout(text).has_value()) << text;
  }
}

// Members are initialised in declaration order, and `path` needs `folder` while `storage` needs
// `path`, so the order must stay. The `deeper` folder doesn't exist at first, so a test that
// doesn't create it relies on the storage to do so on its first write.
struct DashboardFileFixture {
  vorl::testing::ScratchFolder folder;
  std::filesystem::path path = folder / "deeper" / "dashboard.json";
  FileDashboardStorage storage{path};
};

TEST(FileDashboardStorage, CreatesTheFileAndWritesOnlyOnChange) {
  DashboardFileFixture f;
  EXPECT_EQ(f.storage.get("dashboard-panel-x"), std::nullopt);
  // Neither constructing the storage nor asking for a missing record may create the file.
  EXPECT_FALSE(std::filesystem::exists(f.path));

  f.storage.set("dashboard-panel-x", 10.0f, false);
  EXPECT_EQ(read_file(f.path),
            "{\n  \"dashboard-panel-x\": {\n    \"size\": 10.0,\n    \"collapsed\": false\n  }\n}");
  EXPECT_FALSE(std::filesystem::exists(f.folder / "deeper" / "dashboard.json.tmp"));

  // An unchanged record writes nothing: a removed file stays removed.
  std::filesystem::remove(f.path);
  f.storage.set("dashboard-panel-x", 10.0f, false);
  EXPECT_FALSE(std::filesystem::exists(f.path));

  // 10.000001f is the next float above 10, so the comparison has to be exact; a tolerance would
  // swallow this change.
  f.storage.set("dashboard-panel-x", 10.000001f, false);
  EXPECT_TRUE(std::filesystem::exists(f.path));
  std::filesystem::remove(f.path);
  // Here the flag alone differs, which must also count as a change.
  f.storage.set("dashboard-panel-x", 10.000001f, true);
  EXPECT_TRUE(std::filesystem::exists(f.path));
  EXPECT_EQ(f.storage.get("dashboard-panel-x"), (DashboardStoredSize{10.000001f, true}));
}

TEST(FileDashboardStorage, ReadsTheFileOnceAndRewritesItWhole) {
  DashboardFileFixture f;
  std::filesystem::create_directories(f.path.parent_path());
  write_file(f.path, R"({"b": {"size": 20, "collapsed": true, "note": 1}, "a": [12.5, false]})");
  EXPECT_EQ(f.storage.get("b"), (DashboardStoredSize{20, true}));
  // Changed behind the storage's back: the first `get` has loaded the records, so the 20 in memory
  // stands.
  write_file(f.path, R"({"b": [1, false]})");
  EXPECT_EQ(f.storage.get("b"), (DashboardStoredSize{20, true}));

  // The new record makes the storage write out all it holds: the array form of "a" becomes an
  // object, the unknown `note` is dropped, and the 1 put on disk above gives way to the 20 from
  // memory.
  f.storage.set("c", 1, false);
  EXPECT_EQ(read_file(f.path),
            "{\n  \"a\": {\n    \"size\": 12.5,\n    \"collapsed\": false\n  },\n"
            "  \"b\": {\n    \"size\": 20.0,\n    \"collapsed\": true\n  },\n"
            "  \"c\": {\n    \"size\": 1.0,\n    \"collapsed\": false\n  }\n}");
}

TEST(FileDashboardStorage, KeepsAMalformedFileAsBackupBeforeReplacingIt) {
  // An empty file counts as malformed, not as absent, so it gets a backup too. The last text is
  // well formed but for the byte 0xff, which can't occur in UTF-8.
  for (std::string_view bad : {"null", "", "[]", R"({"a": {"size": 3})", R"({"a": {"size)",
                               "{\"a\xff\": [1, true]}"}) {
    DashboardFileFixture f;
    // Spans both `get` and `set`, so the test leaves open which of them warns.
    vorl::testing::LogCapture log;
    std::filesystem::create_directories(f.path.parent_path());
    write_file(f.path, bad);
    EXPECT_EQ(f.storage.get("a"), std::nullopt) << bad;
    EXPECT_EQ(read_file(f.path), bad);  // untouched until the next change
    f.storage.set("a", 5, false);
    EXPECT_EQ(read_file(f.path.parent_path() / "dashboard.json.bak"), bad);
    EXPECT_EQ(read_file(f.path),
              "{\n  \"a\": {\n    \"size\": 5.0,\n    \"collapsed\": false\n  }\n}");
    bool warned = false;
    for (const auto& r : log.records()) warned |= r.level == fw::log::Level::Warn;
    EXPECT_TRUE(warned) << bad;
  }
}

TEST(FileDashboardStorage, NeverStoresANonFiniteSize) {
  DashboardFileFixture f;
  vorl::testing::LogCapture log;
  f.storage.set("a", 4, true);
  const auto before = read_file(f.path);
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    // Neither an existing nor a new record takes the value, and the flag sent along is dropped
    // with it: "a" stays collapsed.
    f.storage.set("a", bad, false);
    f.storage.set("new", bad, false);
  }
  EXPECT_EQ(read_file(f.path), before);
  EXPECT_EQ(f.storage.get("a"), (DashboardStoredSize{4, true}));
  EXPECT_EQ(f.storage.get("new"), std::nullopt);
  // Three bad values times two keys; the valid `set` at the start logs nothing.
  EXPECT_EQ(log.records().size(), 6u);
}

TEST(FileDashboardStorage, AFailedWriteKeepsTheOldFileAndTheNewRecord) {
  DashboardFileFixture f;
  f.storage.set("a", 1, false);
  const auto before = read_file(f.path);
  // A folder where the temporary file goes makes the write fail (root ignores permissions).
  std::filesystem::create_directories(f.folder / "deeper" / "dashboard.json.tmp" / "x");
  vorl::testing::LogCapture log;
  f.storage.set("a", 2, false);
  EXPECT_EQ(read_file(f.path), before);
  EXPECT_EQ(f.storage.get("a"), (DashboardStoredSize{2, false}));
  // The capture begins after the first `set`, so this one record belongs to the failed write.
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, fw::log::Level::Warn);
}

// Every changing set has written the file when it returns: a burst leaves each record on disk in
// turn, and quitting has nothing left to write.
TEST(FileDashboardStorage, WritesBeforeSetReturns) {
  vorl::testing::ScratchFolder folder;
  const auto path = folder / "dashboard.json";
  const auto expected = [](int size) {
    // Doubled braces stand for literal ones in a format string, so 7 gives a record with the size
    // 7.0.
    return fmt::format("{{\n  \"a\": {{\n    \"size\": {}.0,\n    \"collapsed\": false\n  }}\n}}",
                       size);
  };
  {
    fw::TestApp t;
    vorl::use::set_storage_folder(t.app(), folder.path());
    auto storage = dashboard_storage_path(t.app());
    for (int i = 1; i <= 50; ++i) {
      storage->set("a", static_cast<float>(i), false);
      ASSERT_EQ(read_file(path), expected(i));
    }
    // With the file gone, a write made while quitting would bring it back and show up below.
    std::filesystem::remove(path);
    t.quit();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "dashboard.json.tmp"));
}

TEST(FileDashboardStorage, WithoutAPathKeepsRecordsInMemory) {
  vorl::testing::ScratchFolder folder;
  FileDashboardStorage storage(std::nullopt);
  storage.set("a", 3, true);
  EXPECT_EQ(storage.get("a"), (DashboardStoredSize{3, true}));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(DashboardStorageGlobal, StartUpFileStorageOrOneSharedMemoryStorage) {
  vorl::testing::ScratchFolder folder;
  {
    fw::TestApp t;
    vorl::use::set_storage_folder(t.app(), folder.path());
    auto file = dashboard_storage_path(t.app());
    EXPECT_EQ(file->path(), folder / "dashboard.json");
    EXPECT_FALSE(std::filesystem::exists(folder / "dashboard.json"));
    // Installed before the default is first asked for, so the app hands out this very object.
    install_dashboard_storage(t.app(), file);
    EXPECT_EQ(default_dashboard_storage(t.app()).get(), file.get());
  }
  {
    fw::TestApp t;
    // Asking first, with nothing installed, creates the shared memory storage and settles the
    // choice for this app.
    auto first = default_dashboard_storage(t.app());
    ASSERT_NE(dynamic_cast<MemoryDashboardStorage*>(first.get()), nullptr);
    EXPECT_EQ(default_dashboard_storage(t.app()), first);
    install_dashboard_storage(t.app(), dashboard_storage_path(t.app()));
    EXPECT_EQ(default_dashboard_storage(t.app()), first);  // never replaced
  }
}

}  // namespace
}  // namespace vorl::components
