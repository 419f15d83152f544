// Saving a finished file where the user chooses: the safe local copy on real files (failures
// injected through the local file system's fault seam), the save task over a scripted dialog
// answer, and the save-file service with and without a device that saves files itself.
#include "ui-library/components/files/save_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/testing/fake_file_chooser.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/files/fs/local_ops.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/testing/scratch.h"

namespace vorl::components {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// An outcome has three shapes: a failure, a success holding text, and a success holding nothing.
// This builds the second, so comparing against it also checks that the save did not fail.
SaveFileOutcome saved_as(const fs::path& path) { return std::optional(path.string()); }
// Cancelling is a success with an empty optional inside, not a failure, so the outer result still
// tests true.
const SaveFileOutcome kCancelled = std::optional<std::string>();

// Lists everything in the folder, so a leftover temporary file beside the destination shows up as
// an extra name. Sorted because a directory iterator gives entries in no particular order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class SafeCopy : public ::testing::Test {
 protected:
  // The hook is set through a free function and outlives the fixture, so it is cleared here even
  // when an assertion ends a test early.
  ~SafeCopy() override { local_fs::set_fault_hook({}); }
  vorl::testing::ScratchFolder dir;
};

TEST_F(SafeCopy, ReplacesTheDestinationWholeOrNotAtAll) {
  vorl::testing::write_file(dir / "source.cbz", "new archive bytes");
  vorl::testing::write_file(dir / "kept.cbz", "the user's old file");
  ASSERT_EQ(local_fs::copy_over(dir / "source.cbz", dir / "kept.cbz"), true);
  EXPECT_EQ(vorl::testing::read_file(dir / "kept.cbz"), "new archive bytes");

  // A failure after the bytes went out (a full disk at the flush, say) and a folder that refuses
  // the write leave the old file and no temporary file.
  vorl::testing::write_file(dir / "kept.cbz", "the user's old file");
  for (const int error : {ENOSPC, EACCES}) {
    local_fs::set_fault_hook([&](std::string_view point, const fs::path&) {
      return point == "write" ? error : 0;
    });
    const auto copied = local_fs::copy_over(dir / "source.cbz", dir / "kept.cbz");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message, os_error(error).message);
    EXPECT_EQ(vorl::testing::read_file(dir / "kept.cbz"), "the user's old file");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"kept.cbz", "source.cbz"}));
  }
  // The last hook refers to the loop's `error`, which is gone by now, so it has to be cleared
  // before the next copy. The two failures below then come from the real files: a missing source
  // and a missing folder.
  local_fs::set_fault_hook({});
  EXPECT_FALSE(local_fs::copy_over(dir / "missing.cbz", dir / "kept.cbz"));
  EXPECT_FALSE(local_fs::copy_over(dir / "source.cbz", dir / "no-folder" / "x.cbz"));
  EXPECT_EQ(vorl::testing::read_file(dir / "kept.cbz"), "the user's old file");
}

TEST_F(SafeCopy, TheSourceReachedAnotherWayIsTheSameFile) {
  vorl::testing::write_file(dir / "source.cbz", "only copy");
  // Neither link has the source's path, so comparing path text would take both for other files.
  // The symbolic link has to be followed, and the hard link is recognised only by the identity of
  // the file itself.
  fs::create_symlink(dir / "source.cbz", dir / "link.cbz");
  fs::create_hard_link(dir / "source.cbz", dir / "hard.cbz");
  for (const char* name : {"source.cbz", "link.cbz", "hard.cbz"}) {
    // Here `false` is the value inside a successful result, meaning nothing needed copying.
    // `EXPECT_FALSE` on the result, as in the test above, checks for an error instead.
    EXPECT_EQ(local_fs::copy_over(dir / "source.cbz", dir / name), false) << name;
    EXPECT_EQ(vorl::testing::read_file(dir / "source.cbz"), "only copy") << name;
  }
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"hard.cbz", "link.cbz", "source.cbz"}));
}

struct RootView {
  fw::AnyElement render(fw::Window&, fw::Context<RootView>&) {
    return fw::AnyElement(fw::div().size_full());
  }
};

// The `co_return` is never reached, but it makes this function a coroutine. The exception is
// therefore raised in the coroutine's body and goes to its promise; a plain function would throw
// it straight at the caller.
fw::Task<SaveFileOutcome> ends_without_outcome() {
  throw std::runtime_error("the document picker went away");
  co_return std::optional<std::string>();
}

// A device that saves files itself, answering with `outcome`, or ending without one.
struct SavingDevice final : use::DeviceAdapter {
  std::optional<SaveFileOutcome> outcome;
  // Each request's source and suggested name, in the order they came, so a test can also show that
  // the device was not asked at all.
  std::vector<std::pair<fs::path, std::string>> asked;
  bool device_saves_files() override { return true; }
  fw::Task<SaveFileOutcome> device_save_file(fs::path source, std::string name, fw::App&) override {
    asked.emplace_back(source, name);
    if (outcome) return fw::Task<SaveFileOutcome>::ready(*outcome);
    return ends_without_outcome();
  }
};

class SaveFileTest : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so the fake window platform is already
  // installed when the window opens. The save service asks in the active window, hence one with an
  // empty root view.
  SaveFileTest() {
    fw::open_window(t.app(), {}, [](fw::Window&, fw::App& app) {
      return fw::AnyView(app.new_entity<RootView>(RootView{}));
    });
    t.update([&](fw::App& app) { install_file_chooser(app, chooser); });
    vorl::testing::write_file(dir / "finished.part", "backup bytes");
  }
  // The adapter is set globally; left in place, it would answer the saves of the next test.
  ~SaveFileTest() override { use::set_device_adapter(nullptr); }

  SaveFileOutcome finish(fw::Task<SaveFileOutcome> task) {
    // `EXPECT_TRUE` rather than `ASSERT_TRUE`, because the fatal form can only be used in a
    // function returning void.
    EXPECT_TRUE(t.run_until([&] { return task.is_finished(); }));
    return task.get();
  }
  fw::Task<SaveFileOutcome> save(FileBrowserOptions options = {}) {
    return t.update(
        [&](fw::App& app) { return device_save_file(dir / "finished.part", options, app); });
  }

  fw::TestApp t;
  // Declared after `t` because its initialiser uses `t.app()`, and members are initialised in the
  // order of their declaration.
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform =
      fw::testing::install_fake_windows(t.app());
  std::shared_ptr<fw::testing::FakeFileChooser> chooser =
      std::make_shared<fw::testing::FakeFileChooser>();
  vorl::testing::ScratchFolder dir;
};

TEST_F(SaveFileTest, TheDialogAsksAndTheSourceIsCopiedThere) {
  chooser->script(std::optional(Paths{dir / "Velpra backup.velpra-backup"}));
  EXPECT_EQ(finish(save()), saved_as(dir / "Velpra backup.velpra-backup"));
  EXPECT_EQ(vorl::testing::read_file(dir / "Velpra backup.velpra-backup"), "backup bytes");
  // The user picks the source itself. The save still reports that path as saved, and the bytes
  // must survive.
  chooser->script(std::optional(Paths{dir / "finished.part"}));
  EXPECT_EQ(finish(save({.file_name = "Named.velpra-backup"})), saved_as(dir / "finished.part"));
  EXPECT_EQ(vorl::testing::read_file(dir / "finished.part"), "backup bytes");
  chooser->script(std::optional<Paths>());
  EXPECT_EQ(finish(save()), kCancelled);
  const auto asked = chooser->asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].suggested_name, "finished.part");
  EXPECT_EQ(asked[1].suggested_name, "Named.velpra-backup");
  // Three saves leave one new file: choosing the source and cancelling add nothing. The capital V
  // sorts before the small f because the comparison is by byte.
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"Velpra backup.velpra-backup", "finished.part"}));

  local_fs::set_fault_hook([](std::string_view, const fs::path&) { return EACCES; });
  chooser->script(std::optional(Paths{dir / "refused.velpra-backup"}));
  const auto refused = finish(save());
  // Cleared before the assertions, since a failing `ASSERT_FALSE` leaves the test at once and this
  // fixture's destructor resets only the device adapter.
  local_fs::set_fault_hook({});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, os_error(EACCES).message);
  EXPECT_FALSE(fs::exists(dir / "refused.velpra-backup"));
}

TEST_F(SaveFileTest, ARequestWithItsOwnFileSystemReadsAndWritesThroughIt) {
  auto own = std::make_shared<testing::FakeFileSystem>(t.app().background());
  own->add_file("/exports/finished.part", "bytes on the other side");
  auto device = std::make_shared<SavingDevice>();
  // A device that would take the save and a chooser with an answer ready are both in place, so the
  // empty `asked` lists below prove they were passed over.
  use::set_device_adapter(device);
  chooser->script(std::optional(Paths{"/exports/saved.cbz"}));
  const auto task = [&] {
    return t.update([&](fw::App& app) {
      FileBrowserOptions options;
      options.fs = own;
      return device_save_file("/exports/finished.part", options, app);
    });
  };
  // Another file system goes to the library's dialog, never to the device or the desktop's
  // chooser; its answer is saved through that system's read and write.
  auto saving = task();
  // Lets the save run until it waits for the dialog; only then is there an overlay to look up and
  // answer.
  t.run_until_parked();
  const auto open_dialogs = [&] {
    return t.update([&](fw::App& app) {
      std::vector<std::uint64_t> ids;
      for (const auto& entry : overlay_store(app).read(app).entries)
        if (entry.open) ids.push_back(entry.id);
      return ids;
    });
  };
  EXPECT_EQ(t.update([&](fw::App& app) { return open_file_dialog_titles(app); }),
            std::vector<std::string>{"Save as"});
  ASSERT_EQ(open_dialogs().size(), 1u);
  t.update([&](fw::App& app) {
    answer_overlay(app, open_dialogs()[0], std::vector<fs::path>{"/exports/saved.cbz"});
  });
  EXPECT_EQ(finish(std::move(saving)), saved_as("/exports/saved.cbz"));
  EXPECT_TRUE(device->asked.empty()) << "a request with its own file system never asks the device";
  EXPECT_TRUE(chooser->asked().empty());
  EXPECT_EQ(own->content("/exports/saved.cbz"), "bytes on the other side");
  EXPECT_EQ(own->calls("read_limited"), 1u);
  EXPECT_EQ(own->calls("write"), 1u);
  EXPECT_FALSE(fs::exists("/exports/saved.cbz")) << "never the local copy";
}

// On another file system the chosen place is the source only when every component matches: a
// doubled separator is the same path, a dot-dot is not folded (through a link it may lead
// elsewhere), so that save is written rather than reported done with nothing written.
TEST_F(SaveFileTest, OnItsOwnFileSystemOnlyTheSamePathIsTheSource) {
  // `writes` is how often the file system's `write` must run: 0 when the destination counts as the
  // source, 1 when it is saved to.
  struct Case {
    const char* destination;
    std::size_t writes;
  };
  // The fake folds dot-dot when it looks a path up, so writing "/e/sub/../f.part" lands on
  // "/e/f.part" again with the same bytes. The content check therefore holds in all four cases,
  // and only the write count tells them apart.
  for (const Case& c : {Case{"/e/f.part", 0}, Case{"/e//f.part", 0}, Case{"/e/g.part", 1},
                        Case{"/e/sub/../f.part", 1}}) {
    auto own = std::make_shared<testing::FakeFileSystem>(t.app().background());
    own->add_file("/e/f.part", "bytes");
    own->add_dir("/e/sub");
    // The answer is a task that is already finished, so no dialog opens. The final `false` says
    // the file system is not the app's, which selects its `read` and `write` over the local copy.
    auto saving = t.update([&](fw::App&) {
      return t.app().foreground().spawn(save_to_chosen_path(
          "/e/f.part", fw::Task<ChosenPath>::ready(ChosenPath(fs::path(c.destination))), own,
          false));
    });
    const auto saved = finish(std::move(saving));
    ASSERT_TRUE(saved) << c.destination;
    // The outcome repeats the chosen path as it was spelled, so "/e//f.part" keeps its doubled
    // separator.
    EXPECT_EQ(*saved, std::optional<std::string>(c.destination));
    EXPECT_EQ(own->calls("write"), c.writes) << c.destination;
    EXPECT_EQ(own->content("/e/f.part"), "bytes") << c.destination;
  }
}

TEST_F(SaveFileTest, ADeviceThatSavesFilesAnswersInsteadOfTheDialog) {
  auto device = std::make_shared<SavingDevice>();
  use::set_device_adapter(device);
  device->outcome = std::optional<std::string>("content://documents/backup");
  // The device's text need not be a file path and must come back unchanged. `saved_as` can still
  // build the expected value because a path keeps the text it was made from, double slash
  // included.
  EXPECT_EQ(finish(save({.file_name = "Velpra backup.velpra-backup"})),
            saved_as("content://documents/backup"));
  device->outcome.reset();
  const auto ended = finish(save());
  ASSERT_FALSE(ended);
  // The fixed message is reported, not the text of the exception that ended the device's task.
  EXPECT_EQ(ended.error().message, "saving to a document is not supported here");
  ASSERT_EQ(device->asked.size(), 2u);
  EXPECT_EQ(device->asked[0].second, "Velpra backup.velpra-backup");
  EXPECT_EQ(device->asked[1].second, "finished.part");
  EXPECT_TRUE(chooser->asked().empty()) << "no dialog opened";
}

}  // namespace
}  // namespace vorl::components
