/*
 * Runs the settings store from binding to file: a test app with a hand-driven clock binds keys in
 * a scratch folder, changes their signals, moves the clock past the save delay and compares the
 * resulting files with exact bytes. The folder has to be set before the first binding, because a
 * key's path is fixed when it is bound. Tests of the quit flush call `quit` and read the files
 * afterwards. Others skip the signals and call the file writer, the folder rules or the serializer
 * directly, to reach write order, failed steps and dead signals.
 */
#include "ui-library/use/storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/test_app.h"
#include "base/json/codec.h"
#include "ui-library/testing/scratch.h"

namespace storage_test {
// A record with a codec of its own, so the store is also tried with a type that is written as an
// indented JSON object. `restore_setting_value` picks `set` only for types with equality.
struct Prefs {
  std::string name = "a";
  std::int32_t count = 0;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};
}  // namespace storage_test

// `persisted_setting<Prefs>` loads and saves through the JSON codec of its type, so this stands
// before the tests that use it; the definition follows the field table it takes.
VELPRA_JSON_CODEC(storage_test::Prefs);

namespace {
// The order matches the key order the burst test expects in prefs.json: name first, then count.
constexpr velpra::json::Field kPrefsFields[] = {
    velpra::json::field<&storage_test::Prefs::name>("name", velpra::json::Absence::Default),
    velpra::json::field<&storage_test::Prefs::count>("count", velpra::json::Absence::Default),
};
constexpr velpra::json::Record<storage_test::Prefs> kPrefs{.name = "Prefs", .fields = kPrefsFields};
}  // namespace
VELPRA_JSON_DEFINE_CODEC(storage_test::Prefs, kPrefs)

namespace vorl::use {
namespace {

using namespace std::chrono_literals;
using storage_test::Prefs;
using vorl::testing::read_file;
using vorl::testing::write_file;

// `folder` is declared before `t`, so the app is destroyed first, while its settings folder still
// exists.
struct StoreFixture {
  vorl::testing::ScratchFolder folder;
  fw::TestApp t;
  StoreFixture() { set_storage_folder(t.app(), folder.path()); }
  fw::App& app() { return t.app(); }
  // Nothing means that the key has no readable file; the tests use this to show that no write has
  // happened yet.
  std::optional<std::string> file(std::string_view key) {
    return read_file(folder / (std::string(key) + ".json"));
  }
};

// Every change restarts the delay. The five changes fall at 0, 100, 200, 300 and 400 ms, so
// nothing is on disk at 649 ms and the last value, 5, is there at 650 ms.
TEST(PersistedSetting, WritesExactBytesOnce250msAfterTheLastOfABurst) {
  StoreFixture s;
  auto count = s.t.update([](fw::App& app) {
    return persisted_setting<int>(
        "count", [] { return 0; }, app);
  });
  for (int i = 1; i <= 5; ++i) {
    s.t.update([&](fw::App& app) { count.set(i, app); });
    // No step after the fifth change, so that the 249 ms below count from that change.
    if (i < 5) s.t.advance_clock(100ms);
  }
  s.t.advance_clock(249ms);
  EXPECT_EQ(s.file("count"), std::nullopt) << "nothing is written during the burst";
  s.t.advance_clock(1ms);
  EXPECT_EQ(s.file("count"), "5");

  auto flag = s.t.update([](fw::App& app) {
    return persisted_setting<bool>(
        "flag", [] { return false; }, app);
  });
  auto prefs = s.t.update([](fw::App& app) {
    return persisted_setting<Prefs>(
        "prefs", [] { return Prefs{}; }, app);
  });
  s.t.update([&](fw::App& app) {
    flag.set(true, app);
    prefs.set(Prefs{"b\\c", -2}, app);
  });
  s.t.advance_clock(250ms);
  EXPECT_EQ(s.file("flag"), "true");
  // The value holds one backslash, JSON escapes it to two, and this literal needs four to spell
  // them.
  EXPECT_EQ(s.file("prefs"), "{\n  \"name\": \"b\\\\c\",\n  \"count\": -2\n}");
  EXPECT_FALSE(std::filesystem::exists(s.folder / "prefs.json.tmp"));
}

// What counts is that the signal changed, not whether its value differs from the default or the
// file. Setting 7 over 7 schedules nothing, while 8 and then 7 again 100 ms later gives one write
// of 7, due 250 ms after the second change.
TEST(PersistedSetting, WritesOnlyWhatChanged) {
  StoreFixture s;
  auto value = s.t.update([](fw::App& app) {
    return persisted_setting<int>(
        "value", [] { return 7; }, app);
  });
  s.t.advance_clock(1s);
  EXPECT_EQ(s.file("value"), std::nullopt) << "binding writes nothing";

  s.t.update([&](fw::App& app) { value.set(7, app); });
  s.t.advance_clock(1s);
  EXPECT_EQ(s.file("value"), std::nullopt) << "an equal value is no change";

  s.t.update([&](fw::App& app) { value.set(8, app); });
  s.t.advance_clock(100ms);
  s.t.update([&](fw::App& app) { value.set(7, app); });
  s.t.advance_clock(249ms);
  EXPECT_EQ(s.file("value"), std::nullopt);
  s.t.advance_clock(1ms);
  EXPECT_EQ(s.file("value"), "7") << "a change and a change back still write once";
}

// At 150 ms the delayed save is still waiting, so the 3 can only reach the file through the flush
// that `quit` triggers.
TEST(PersistedSetting, AChangeJustBeforeQuittingIsWrittenByTheQuitHook) {
  StoreFixture s;
  auto value = s.t.update([](fw::App& app) {
    return persisted_setting<int>(
        "late", [] { return 0; }, app);
  });
  s.t.update([&](fw::App& app) { value.set(3, app); });
  s.t.advance_clock(150ms);
  s.t.quit();
  EXPECT_EQ(s.file("late"), "3");
}

TEST(PersistedSetting, AFailedOrUnfinishedSaveLosesNothingAtQuit) {
  struct Case {
    const char* what;
    bool block_the_folder;  // the timed save fails: the folder's place is taken by a file
    bool take_early;        // the change is taken as a save task takes it, and not written yet
    bool edit_after_save;   // the file changes behind the store once the save has written it
    std::optional<std::string> after_quit;
  };
  const Case cases[] = {
      {"a failed save is written at quit", true, false, false, "3"},
      {"a taken change not yet written is written at quit", false, true, false, "3"},
      {"a written change is not written again", false, false, true, "edited"},
  };
  for (const auto& c : cases) {
    vorl::testing::ScratchFolder root;
    vorl::testing::LogCapture log;
    fw::TestApp t;
    const auto folder = root / "settings";
    t.update([&](fw::App& app) { set_storage_folder(app, folder); });
    // An ordinary file at the folder's path keeps the folder from being created, so the timed save
    // fails and gives its change back to the key.
    if (c.block_the_folder) write_file(folder, "");
    auto value = t.update([](fw::App& app) {
      return persisted_setting<int>(
          "kept", [] { return 0; }, app);
    });
    t.update([&](fw::App& app) { value.set(3, app); });
    if (c.take_early) {
      t.update([&](fw::App& app) {
        // Taking clears the `changed` flag, so the timed save finds nothing to do. The bytes are
        // then held only in the entry's `unwritten`, from which the quit flush has to write them.
        ASSERT_TRUE(take_pending_setting(app, "kept")) << c.what;
      });
    }
    t.advance_clock(250ms);
    if (c.block_the_folder) {
      EXPECT_EQ(read_file(folder / "kept.json"), std::nullopt) << c.what;
      // With the path free again, the quit flush can create the folder and write the value that
      // failed earlier.
      std::filesystem::remove(folder);
    }
    if (c.edit_after_save) {
      ASSERT_EQ(read_file(folder / "kept.json"), "3") << c.what;
      // The text marks the file: a needless second write at quit would turn it back into 3.
      write_file(folder / "kept.json", "edited");
    }
    t.quit();
    EXPECT_EQ(read_file(folder / "kept.json"), c.after_quit) << c.what;
  }
}

// The second binding finds the key's entry and returns the stored handle before any path, file or
// default is looked at. A change through `a` is therefore seen through `b`, and one file is saved
// for both.
TEST(PersistedSetting, BindingTwiceWithOneTypeSharesTheSignalAndTheFile) {
  StoreFixture s;
  write_file(s.folder / "shared.json", "4");
  auto a = s.t.update([](fw::App& app) {
    return persisted_setting<int>(
        "shared", [] { return 0; }, app);
  });
  // Changed between the two bindings so that a second read would show up as 5.
  write_file(s.folder / "shared.json", "5");
  auto b = s.t.update([](fw::App& app) {
    return persisted_setting<int>(
        "shared", [] { return 0; }, app);
  });
  EXPECT_EQ(b.get_untracked(s.app()), 4) << "the file is read once, at the first binding";
  s.t.update([&](fw::App& app) { a.set(9, app); });
  EXPECT_EQ(b.get_untracked(s.app()), 9);
  s.t.advance_clock(250ms);
  EXPECT_EQ(s.file("shared"), "9");
}

TEST(PersistedSetting, AFileThatDoesNotParseIsKeptAsideAndTheKeyStartsFromItsDefault) {
  struct Case {
    const char* what;
    const char* content;
    const char* error;
  };
  // An empty file is not treated like a missing one: it can be read, so it reaches the parser,
  // fails there and is reported. In "true x" a valid value comes first, but the text left after
  // it, at column 6, still rejects the whole file.
  const Case cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"trailing text", "true x", "trailing characters at line 1 column 6"},
      {"another JSON type", "1",
       "invalid type: integer `1`, expected a boolean at line 1 column 1"},
  };
  for (const auto& c : cases) {
    StoreFixture s;
    vorl::testing::LogCapture log;
    const auto path = s.folder / "broken.json";
    write_file(path, c.content);
    // An earlier copy is already in place, to show that the new one replaces it.
    write_file(s.folder / "broken.json.bak", "an older copy");
    auto value = s.t.update([](fw::App& app) {
      return persisted_setting<bool>(
          "broken", [] { return true; }, app);
    });
    EXPECT_TRUE(value.get_untracked(s.app())) << c.what;
    EXPECT_THAT(log.messages(), ::testing::ElementsAre(path.string() + " does not parse (" +
                                                       c.error + "); kept as " + path.string() +
                                                       ".bak and starting from the default"))
        << c.what;
    EXPECT_EQ(log.records().at(0).target, "vorl_use::storage");
    EXPECT_EQ(read_file(s.folder / "broken.json.bak"), c.content) << c.what;
    s.t.advance_clock(1s);
    EXPECT_EQ(read_file(path), c.content) << "stays until the next save: " << c.what;
    // Has to differ from the default of true; setting an equal value is no change and would leave
    // the broken file where it is.
    s.t.update([&](fw::App& app) { value.set(false, app); });
    s.t.advance_clock(250ms);
    EXPECT_EQ(read_file(path), "false") << c.what;
  }
}

// The byte 0xff cannot occur in UTF-8, so the text is turned down before it reaches the parser.
// That is why there is neither a warning nor a .bak copy, unlike with a file that fails to parse.
TEST(PersistedSetting, AFileThatIsNotUtf8GivesTheDefaultSilently) {
  StoreFixture s;
  vorl::testing::LogCapture log;
  write_file(s.folder / "bytes.json", "\"\xff\"");
  auto value = s.t.update([](fw::App& app) {
    return persisted_setting<std::string>(
        "bytes", [] { return std::string("d"); }, app);
  });
  EXPECT_EQ(value.get_untracked(s.app()), "d");
  EXPECT_TRUE(log.records().empty());
  EXPECT_FALSE(std::filesystem::exists(s.folder / "bytes.json.bak"));
}

TEST(PersistedSetting, TheDefaultIsMadeOnlyWhenNothingWasLoaded) {
  StoreFixture s;
  write_file(s.folder / "stored.json", "false");
  int asked = 0;
  auto stored = s.t.update([&](fw::App& app) {
    // The comma operator counts the call and then yields true. The stored value is false, so the
    // result also tells which source was used.
    return persisted_setting<bool>(
        "stored", [&] { return ++asked, true; }, app);
  });
  EXPECT_FALSE(stored.get_untracked(s.app()));
  EXPECT_EQ(asked, 0);
  auto missing = s.t.update([&](fw::App& app) {
    return persisted_setting<bool>(
        "missing", [&] { return ++asked, true; }, app);
  });
  EXPECT_TRUE(missing.get_untracked(s.app()));
  EXPECT_EQ(asked, 1);
}

TEST(PersistedSetting, WritesCreateTheFolderAndReplaceALeftoverTemporaryFile) {
  vorl::testing::ScratchFolder root;
  fw::TestApp t;
  const auto folder = root / "a" / "b";
  t.update([&](fw::App& app) { set_storage_folder(app, folder); });
  std::filesystem::create_directories(folder);
  write_file(folder / "k.json.tmp", "garbage from a crash");
  // Takes away both folder levels, so the first save has to create "a" and "b" itself.
  std::filesystem::remove_all(root / "a");
  auto value = t.update([](fw::App& app) {
    return persisted_setting<int>(
        "k", [] { return 0; }, app);
  });
  t.update([&](fw::App& app) { value.set(1, app); });
  t.advance_clock(250ms);
  EXPECT_EQ(read_file(folder / "k.json"), "1");

  // This time the leftover lies in the live folder. The next save must overwrite it and move it
  // away, leaving no garbage in k.json and no temporary file.
  write_file(folder / "k.json.tmp", "garbage from a crash");
  t.update([&](fw::App& app) { value.set(2, app); });
  t.advance_clock(250ms);
  EXPECT_EQ(read_file(folder / "k.json"), "2");
  EXPECT_FALSE(std::filesystem::exists(folder / "k.json.tmp"));
}

// Puts HOME and XDG_DATA_HOME back as the test found them.
struct DataFolderEnvironment {
  // Read when the object is made, so a test must create it before its first `setenv` or
  // `unsetenv`.
  std::optional<std::string> home = value("HOME");
  std::optional<std::string> data = value("XDG_DATA_HOME");
  static std::optional<std::string> value(const char* name) {
    const char* v = std::getenv(name);
    // Copies the text, since a later `setenv` may invalidate the pointer from `getenv`. An unset
    // variable stays distinct from an empty one, and `restore` unsets it again.
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v) {
      ::setenv(name, v->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~DataFolderEnvironment() {
    restore("HOME", home);
    restore("XDG_DATA_HOME", data);
  }
};

// With both variables unset and no folder set at launch, a new key gets no path. Its entry is
// still made, so the signal is shared and changes as usual, but `persist` stays absent.
TEST(SettingsStore, WithoutAFolderKeysLiveInMemory) {
  DataFolderEnvironment environment;
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  fw::TestApp t;
  EXPECT_EQ(storage_folder(), std::nullopt);
  auto value = t.update([](fw::App& app) {
    return persisted_setting<int>(
        "mem", [] { return 1; }, app);
  });
  t.update([&](fw::App& app) { value.set(2, app); });
  t.advance_clock(1s);
  EXPECT_EQ(value.get_untracked(t.app()), 2);
  EXPECT_FALSE(t.app().global<Storage>().entries.at("mem").persist.has_value());
}

TEST(SettingsStore, TheDefaultFolderIsNamedAfterTheExecutable) {
  DataFolderEnvironment environment;
  ::setenv("XDG_DATA_HOME", "/data", 1);
  struct Case {
    const char* executable;
    std::optional<std::filesystem::path> folder;
  };
  // The stem drops only the last extension, so "a.b.c" gives "a.b", and a leading dot starts no
  // extension, so ".hidden" stays whole. A path ending in a slash has no file name and gives no
  // folder.
  const Case cases[] = {
      {"/opt/velpra", "/data/velpra"},
      {"/opt/velpra-beta", "/data/velpra-beta"},
      {"/opt/velpra.bin", "/data/velpra"},
      {"/opt/a.b.c", "/data/a.b"},
      {"/opt/.hidden", "/data/.hidden"},
      {"/opt/\xff", std::nullopt},
      {"/opt/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(storage_folder_for(c.executable), c.folder) << c.executable;
  ::setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
  ::setenv("HOME", "/home/u", 1);
  // A relative XDG_DATA_HOME is passed over in favour of HOME.
  EXPECT_EQ(storage_folder_for("/opt/velpra"), "/home/u/.local/share/velpra");
}

TEST(SettingsStore, RestoringAValueSetsItOrLogsThatItWasSkipped) {
  StoreFixture s;
  vorl::testing::LogCapture log;
  auto flag = s.t.update([](fw::App& app) {
    return persisted_setting<bool>(
        "restored", [] { return false; }, app);
  });
  s.t.update([&](fw::App& app) { restore_setting_value(flag, "yes", app); });
  // Valid JSON of the wrong type is skipped just like "yes", which is no JSON at all; the signal
  // stays false after both.
  s.t.update([&](fw::App& app) { restore_setting_value(flag, "1", app); });
  EXPECT_FALSE(flag.get_untracked(s.app()));
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_EQ(log.records()[0].level, fw::log::Level::Info);
  EXPECT_EQ(log.records()[0].message,
            "a restored setting was skipped error=expected value at line 1 column 1");
  // Blanks around the value are accepted. The restore goes through the ordinary signal, so the
  // usual delayed save writes it, as true without the blanks.
  s.t.update([&](fw::App& app) { restore_setting_value(flag, " true ", app); });
  EXPECT_TRUE(flag.get_untracked(s.app()));
  s.t.advance_clock(250ms);
  EXPECT_EQ(s.file("restored"), "true");
}

TEST(SettingsStore, ConcurrentWritesOfOneFileNeverTearIt) {
  vorl::testing::ScratchFolder folder;
  vorl::testing::LogCapture log;
  const auto path = folder / "raced.json";
  // The two contents differ in both letter and length, so a mix shows: a short write laid over a
  // long one would leave 32 KiB of "b" followed by 32 KiB of "a".
  const std::string a(64 * 1024, 'a');
  const std::string b(32 * 1024, 'b');
  auto writer = [&](const std::string& bytes) {
    for (int i = 0; i < 40; ++i) write_settings_file(path, bytes);
  };
  std::thread first(writer, a);
  std::thread second(writer, b);
  first.join();
  second.join();
  const auto content = read_file(path);
  // Either thread may finish last, so both complete contents are right.
  EXPECT_TRUE(content == a || content == b);
  // The streamed message is evaluated only when the check fails, and then there is a first record
  // to show.
  EXPECT_TRUE(log.records().empty()) << log.messages().front();
}

// The order number decides, not the time of arrival: 999 comes second but was taken before 1000,
// so its bytes are dropped.
TEST(SettingsStore, AnOlderTakingNeverReplacesANewerOne) {
  vorl::testing::ScratchFolder folder;
  const auto path = folder / "order.json";
  write_settings_file(PendingSetting{path, "2", 1000});
  write_settings_file(PendingSetting{path, "1", 999});
  EXPECT_EQ(read_file(path), "2");
}

TEST(SettingsStore, AFailedWriteKeepsTheEarlierFileAndSaysWhichStepFailed) {
  struct Case {
    const char* what;
    const char* in_the_way;  // a folder in the way of one step of the write
    bool temporary_left;
    const char* said;
  };
  const Case cases[] = {
      {"the temporary file cannot be made", "x.json.tmp", false,
       "was not saved: writing its temporary file failed"},
      {"the file cannot be replaced", "x.json", true, "was not saved: replacing it failed"},
  };
  for (const auto& c : cases) {
    vorl::testing::ScratchFolder folder;
    vorl::testing::LogCapture log;
    const auto path = folder / "x.json";
    // Only the first case can have an earlier file; in the second, the folder in the way takes the
    // place of x.json itself.
    if (std::string_view(c.in_the_way) == "x.json.tmp") write_settings_file(path, "1");
    std::filesystem::create_directories(folder / c.in_the_way);
    write_settings_file(path, "2");
    ASSERT_EQ(log.records().size(), 1u) << c.what;
    EXPECT_NE(log.messages().front().find(c.said), std::string::npos) << log.messages().front();
    if (c.temporary_left) {
      // The temporary file was already complete when the move over x.json failed, so it holds the
      // new value.
      EXPECT_EQ(read_file(folder / "x.json.tmp"), "2") << "left for the next write: " << c.what;
    } else {
      EXPECT_EQ(read_file(path), "1") << "the earlier file stays: " << c.what;
    }

    std::filesystem::remove_all(folder / c.in_the_way);
    write_settings_file(path, "3");
    EXPECT_EQ(read_file(path), "3") << "the next write goes through: " << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder / "x.json.tmp")) << c.what;
  }
}

// The parent is an ordinary file, so both writes fail at the same step for the same path, and only
// the first is logged.
TEST(SettingsStore, AFailedWriteIsLoggedOncePerFileAndStep) {
  vorl::testing::ScratchFolder folder;
  vorl::testing::LogCapture log;
  write_file(folder / "not-a-folder", "");
  const auto path = folder / "not-a-folder" / "x.json";
  write_settings_file(path, "1");
  write_settings_file(path, "2");
  EXPECT_THAT(log.messages(),
              ::testing::ElementsAre(path.string() +
                                     " was not saved: writing its temporary file failed (Not a "
                                     "directory)"));
  EXPECT_EQ(log.records().at(0).level, fw::log::Level::Warn);
}

TEST(PersistedSettingDeathTest, AKeyBoundWithAnotherTypeOrOfAnotherShapeStopsTheProgram) {
  // In this style the child process starts the test program anew and runs only up to the death
  // statement, instead of carrying on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StoreFixture s;
        s.t.update([](fw::App& app) {
          auto a = persisted_setting<int>(
              "k", [] { return 0; }, app);
          // The type is compared before the stored handle is cast, so the program stops with this
          // message rather than with a failed `any_cast`.
          auto b = persisted_setting<bool>(
              "k", [] { return false; }, app);
        });
      },
      "storage key \"k\" is already used with another type");
  EXPECT_DEATH(
      {
        StoreFixture s;
        s.t.update([](fw::App& app) {
          // Joined to the folder, this key would name a file outside it. The key's shape is
          // checked before a path is built or a file read.
          auto a = persisted_setting<int>(
              "../x", [] { return 0; }, app);
        });
      },
      "storage key \"../x\" is not a settings key");
}

// The store keeps only the node's number and generation between writes, never the signal.
TEST(SettingSerializer, GivesNothingOnceItsSignalOrItsRuntimeIsGone) {
  std::weak_ptr<ReactiveRuntime> torn_down;
  NodeRef torn_down_node;
  {
    // Declared before `held`, so the signal goes first and the app after it; by the end of the
    // block nothing keeps the runtime alive.
    auto earlier = std::make_unique<fw::TestApp>();
    Signal<int> held(1, earlier->app());
    torn_down = held.runtime();
    torn_down_node = held.node();
  }
  ASSERT_TRUE(torn_down.expired());

  fw::TestApp t;
  auto& app = t.app();
  EXPECT_EQ(detail::serialize_setting<int>(torn_down, torn_down_node, app), std::nullopt);

  // Held in an optional so that the test can drop the last handle at a chosen point.
  std::optional<Signal<int>> bound(Signal<int>(7, app));
  const std::weak_ptr<ReactiveRuntime> runtime = bound->runtime();
  const NodeRef node = bound->node();
  EXPECT_EQ(detail::serialize_setting<int>(runtime, node, app), "7");
  // The serializer builds a handle of its own for the read; a count still raised afterwards would
  // keep the signal alive for good.
  EXPECT_EQ(runtime.lock()->nodes[node.index].refcount, 1u) << "the call gave its handle back";

  bound.reset();
  Signal<int> successor(9, app);  // drains the released node and takes its slot
  ASSERT_EQ(successor.index(), node.index);
  // The slot number alone would now lead to the 9 of another signal. The generation differs, so
  // the old reference counts as dead and gives nothing, while the successor's own reference reads
  // 9.
  ASSERT_NE(successor.generation(), node.generation);
  EXPECT_EQ(detail::serialize_setting<int>(runtime, node, app), std::nullopt)
      << "not the value of the signal now in the slot";
  EXPECT_EQ(detail::serialize_setting<int>(runtime, successor.node(), app), "9");
}

}  // namespace
}  // namespace vorl::use
