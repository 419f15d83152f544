// The file preview in the test window over a fake file system whose reads are counted.
#include "ui-library/components/files/file_preview.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "base/images/png.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/files/fs/local_file_system.h"
#include "ui-library/components/files/testing/fake_file_system.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using std::filesystem::path;
using testing::FakeFileSystem;

// Each byte is 180, alpha included; the tests look only at the picture's width and height.
std::string png_bytes(std::uint32_t w, std::uint32_t h) {
  velpra::images::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 180)};
  const auto bytes = *velpra::images::encode_png(image);
  return std::string(bytes.begin(), bytes.end());
}

// Describes a file as an examined listing would: `detailed` keeps its default of true and the size
// is that of the stored content. Tests that need another state change the returned copy.
DirEntry preview_test_entry(const FakeFileSystem& fs, const path& p) {
  DirEntry e;
  e.path = p;
  e.name = p.filename().native();
  e.kind = fs.is_dir(p) ? EntryKind::Dir : EntryKind::File;
  e.size = fs.content(p) ? fs.content(p)->size() : 0;
  e.modified_ns = 0;
  return e;
}

// `show` puts an entry and layout into members that the window's builder reads on each frame. One
// window and one app thus serve a whole test, so loaded texts, pictures and the read count carry
// over from one `show` to the next.
class FilePreviewTest : public ::testing::Test {
 protected:
  FilePreviewTest() { fake_ = std::make_shared<FakeFileSystem>(t_.app().background()); }

  void show(DirEntry entry, FilePreviewLayout layout = FilePreviewLayout::Pane) {
    shown_ = std::move(entry);
    layout_ = layout;
    // The window is made on the first call only. Its builder captures `this` and not the
    // arguments, so later calls change what is drawn through `shown_` and `layout_`.
    if (!win_) {
      win_.emplace(t_, fw::Size{300, 240}, [this](fw::Window& w, fw::App& app) {
        FilePreview preview;
        preview.entry = shown_;
        preview.id = "preview";
        preview.fs = fake_;
        preview.layout = layout_;
        return std::move(preview).render(w, app);
      });
    }
    // Each round draws and then runs the background work that the frame started; the refresh after
    // the loop draws the final state.
    for (int i = 0; i < 3; ++i) {
      win_->refresh();
      t_.run_until_parked();
    }
    win_->refresh();
  }
  // Counts text and picture reads together, since both go through `read_limited`. The count runs
  // from the start of the test and is never reset.
  std::size_t reads() { return fake_->calls("read_limited"); }
  // The sizes of the files' decoded pictures in the image books (icons aside), smallest first.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pictures_drawn() {
    // Keys without a decoded picture are skipped, and sorting makes the result independent of the
    // order the book is walked in.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& [key, entry] : image_cache_state(t_.app()).sized) {
      if (entry.picture && std::holds_alternative<FileSystemFile>(key.origin))
        out.emplace_back(entry.picture->width, entry.picture->height);
    }
    std::ranges::sort(out);
    return out;
  }
  std::vector<std::string> texts() { return win_->window().accessibility_tree().texts; }
  bool shows(std::string_view text) {
    const auto all = texts();
    return std::ranges::find(all, text) != all.end();
  }
  // Counts only rows that begin with "line ", so files meant for it need lines of that form.
  std::size_t count_rows() {
    std::size_t n = 0;
    for (const auto& text : texts())
      if (text.starts_with("line ")) ++n;
    return n;
  }

  // Members are destroyed in reverse order, so the window goes before the fake file system and the
  // app it uses.
  fw::TestApp t_;
  std::shared_ptr<FakeFileSystem> fake_;
  std::optional<fw::testing::TestWindow> win_;
  DirEntry shown_;
  FilePreviewLayout layout_ = FilePreviewLayout::Pane;
};

TEST(FilePreviewTexts, KindLinesAndDimensions) {
  auto file = [](std::string name, std::uint64_t size, EntryKind kind = EntryKind::File) {
    DirEntry e;
    e.name = std::move(name);
    e.size = size;
    e.kind = kind;
    return e;
  };
  // "notes." has a dot but nothing after it, so the separator stays with an empty extension. An
  // extension that is not valid UTF-8 is dropped along with its separator. 1536 bytes are 1.5 KB
  // and round up to 2KB.
  EXPECT_EQ(preview_kind_line(file("Comics", 0, EntryKind::Dir)), "Folder");
  EXPECT_EQ(preview_kind_line(file("Report.pdf", 2048)), "PDF · 2KB");
  EXPECT_EQ(preview_kind_line(file("notes.", 12)), " · 12B");
  EXPECT_EQ(preview_kind_line(file(".gitignore", 1023)), "1023B");
  EXPECT_EQ(preview_kind_line(file("README", 1536)), "2KB");
  EXPECT_EQ(preview_kind_line(file("a.\xff", 5)), "5B");
  EXPECT_EQ(preview_kind_line(file("empty", 0)), "0B");
  EXPECT_EQ(preview_kind_line(file("Vol 1.cbz", 5242880)), "CBZ · 5MB");
  // Listed before it was examined: no size yet, rather than a wrong one.
  DirEntry unexamined = file("Report.pdf", 0);
  unexamined.detailed = false;
  EXPECT_EQ(preview_kind_line(unexamined), "PDF");
  unexamined.name = "README";
  EXPECT_EQ(preview_kind_line(unexamined), "");
  // The numbers follow the struct's field order: icon, row thumbnail, card width, tile edge.
  const std::pair<PreviewSize, PreviewDimensions> table[] = {
      {PreviewSize::ExtraSmall, {16, 24, 112, 32}}, {PreviewSize::Small, {20, 28, 136, 48}},
      {PreviewSize::Medium, {24, 32, 160, 64}},     {PreviewSize::Large, {32, 36, 192, 96}},
      {PreviewSize::ExtraLarge, {40, 40, 224, 128}},
  };
  for (const auto& [size, dims] : table) EXPECT_EQ(preview_dimensions(size), dims);
}

TEST_F(FilePreviewTest, ATextFileShowsItsFirstLinesOnce) {
  std::string text;
  // The lines add up to 9890 bytes, below the 16384 read limit, so the 400 rows expected below
  // come from a limit on rows and not from the byte cut.
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\r\n";
  fake_->add_file("/d/long.txt", text);
  show(preview_test_entry(*fake_, "/d/long.txt"));
  EXPECT_EQ(reads(), 1u);
  EXPECT_EQ(count_rows(), 400u);
  // An exact match, so it also shows that the "\r" before the line break is gone.
  EXPECT_TRUE(shows("line 0"));
  show(preview_test_entry(*fake_, "/d/long.txt"));
  EXPECT_EQ(reads(), 1u) << "shown again from what was loaded";
}

TEST_F(FilePreviewTest, TextIsCutAtTheLimitAndTabsWiden) {
  // 20 KiB: the 16 KiB cut falls inside a two-byte character, which is dropped.
  std::string text = "a\tb\n" + std::string(kTextPreviewBytes - 5, 'x') + "\xc3\xa9" + "tail";
  // The first line takes 4 bytes and the x's 16379, 16383 together, so the limit leaves room for
  // only the first byte of the two-byte character.
  text += std::string(4096, 'y');
  fake_->add_file("/d/cut.txt", text);
  show(preview_test_entry(*fake_, "/d/cut.txt"));
  // A tab is shown as four spaces.
  EXPECT_TRUE(shows("a    b"));
  EXPECT_TRUE(shows(std::string(kTextPreviewBytes - 5, 'x'))) << "the cut character is gone";
}

TEST_F(FilePreviewTest, WhatCannotBeShownAsTextShowsTheIconBlock) {
  // The explicit length is needed: without it the string would end at the zero byte and hold just
  // "ab".
  fake_->add_file("/d/zero.txt", std::string("ab\0cd", 5));
  fake_->add_file("/d/empty.txt", "");
  fake_->add_dir("/d/Comics");
  struct Case {
    path p;
    std::string kind_line;
    // The running total after this case: the first file costs one read, and the two after it add
    // none.
    std::size_t reads;
  };
  const Case cases[] = {
      {"/d/zero.txt", "TXT · 5B", 1},
      {"/d/empty.txt", "TXT · 0B", 1},  // an empty file is never read
      {"/d/Comics", "Folder", 1},
  };
  for (const Case& c : cases) {
    show(preview_test_entry(*fake_, c.p));
    EXPECT_TRUE(shows(c.p.filename().native())) << c.p;
    EXPECT_TRUE(shows(c.kind_line)) << c.p;
    EXPECT_EQ(reads(), c.reads) << c.p;
  }
}

TEST_F(FilePreviewTest, TilesAndRowsReadNoTextButShowPictures) {
  fake_->add_file("/d/notes.txt", "notes");
  show(preview_test_entry(*fake_, "/d/notes.txt"), FilePreviewLayout::Tile);
  show(preview_test_entry(*fake_, "/d/notes.txt"), FilePreviewLayout::Row);
  // Neither layout has room for text, so the file is not read until the card asks for it.
  EXPECT_EQ(reads(), 0u);
  show(preview_test_entry(*fake_, "/d/notes.txt"), FilePreviewLayout::Card);
  EXPECT_EQ(reads(), 1u);

  fake_->add_file("/d/cover.png", png_bytes(300, 400));
  show(preview_test_entry(*fake_, "/d/cover.png"), FilePreviewLayout::Tile);
  EXPECT_EQ(reads(), 2u) << "the tile's picture, through the file system";
  // The row's thumbnail is another size of the same file: decoded from the kept bytes.
  show(preview_test_entry(*fake_, "/d/cover.png"), FilePreviewLayout::Row);
  EXPECT_EQ(reads(), 2u);
  // The heights follow from the 300 × 400 source, rounded up: 32 * 400 / 300 = 42.7 gives 43, and
  // 64 * 400 / 300 = 85.3 gives 86.
  EXPECT_EQ(pictures_drawn(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                  {32, 43}, {64, 86}}))
      << "each decoded at its key's size (62 and 32 px), cropped to fill";
}

// The loop makes 49 files, f0 to f48, one more than the list holds.
TEST_F(FilePreviewTest, TheRecentListKeepsFortyEightTexts) {
  for (int i = 0; i <= 48; ++i)
    fake_->add_file("/d/f" + std::to_string(i) + ".txt", "text " + std::to_string(i));
  show(preview_test_entry(*fake_, "/d/f0.txt"));
  show(preview_test_entry(*fake_, "/d/f0.txt"));
  // Shown twice, listed once: an entry already in the list is moved to the front and not added
  // again.
  EXPECT_EQ(recent_text_preview_paths(t_.app()), std::vector<path>{"/d/f0.txt"});
  for (int i = 1; i <= 48; ++i) show(preview_test_entry(*fake_, "/d/f" + std::to_string(i) + ".txt"));
  // One read for f0 and one for each of the 48 others; the repeated `show` of f0 cost nothing.
  EXPECT_EQ(reads(), 49u);
  EXPECT_EQ(recent_text_preview_paths(t_.app()).size(), kRecentTextPreviews);
  // Reading f0 again pushes out f1, by now the oldest, so f48 is still loaded and its next `show`
  // needs no read.
  show(preview_test_entry(*fake_, "/d/f0.txt"));
  EXPECT_EQ(reads(), 50u) << "the first fell off and is read again";
  show(preview_test_entry(*fake_, "/d/f48.txt"));
  EXPECT_EQ(reads(), 50u);

  // A changed size or time is another source.
  DirEntry changed = preview_test_entry(*fake_, "/d/f48.txt");
  // The content is the same; the new time alone gives the text another key, so it is read again.
  changed.modified_ns = 5;
  show(changed);
  EXPECT_EQ(reads(), 51u);
}

TEST_F(FilePreviewTest, PicturesAreReadThroughTheFileSystemWithinTheLimit) {
  fake_->add_file("/d/big.png", png_bytes(40, 30));
  DirEntry big = preview_test_entry(*fake_, "/d/big.png");
  // Only the listed size is over the limit, by one byte, while the stored file is tiny. The
  // refusal must therefore come from the entry, before any read.
  big.size = (64ull << 20) + 1;
  show(big);
  EXPECT_EQ(reads(), 0u) << "over 64 MiB: the icon, nothing read";
  EXPECT_TRUE(pictures_drawn().empty());
  show(preview_test_entry(*fake_, "/d/big.png"));
  EXPECT_EQ(reads(), 1u);
  // Decoded at the pane's preview size; small pictures stay as they are.
  EXPECT_EQ(pictures_drawn(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{40, 30}}));
  show(preview_test_entry(*fake_, "/d/big.png"));
  EXPECT_EQ(reads(), 1u) << "shown again from what was loaded";
}

TEST_F(FilePreviewTest, AnEntryListedBeforeItWasExaminedIsReadOnceItIs) {
  fake_->add_file("/d/page.png", png_bytes(40, 30));
  fake_->add_file("/d/notes.txt", "line 1\nline 2\n");
  for (const char* name : {"/d/page.png", "/d/notes.txt"}) {
    SCOPED_TRACE(name);
    // Both files share one fixture, so each pass compares with the count it started from.
    const std::size_t before = reads();
    DirEntry early = preview_test_entry(*fake_, name);
    early.size = 0;
    early.modified_ns.reset();
    early.detailed = false;
    show(early);
    EXPECT_EQ(reads(), before) << "nothing read under a size and time it does not have";
    // The same path with its real size and time now starts the one read held back before.
    show(preview_test_entry(*fake_, name));
    EXPECT_EQ(reads(), before + 1);
  }
  // The picture stays in the book although the pane has moved on to the text file, so both results
  // can be checked here.
  EXPECT_EQ(pictures_drawn(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{40, 30}}));
  EXPECT_EQ(count_rows(), 2u);
}

// A clickable card or row fills with the thumbnail background at half its opacity under the
// pointer; one that cannot be clicked keeps its own background.
TEST(FilePreviewHover, ClickableCardsAndRowsFillUnderThePointer) {
  fw::TestApp t;
  auto fake = std::make_shared<FakeFileSystem>(t.app().background());
  fake->add_dir("/d");
  const DirEntry entry = preview_test_entry(*fake, "/d");
  for (const auto layout : {FilePreviewLayout::Card, FilePreviewLayout::Row}) {
    for (const bool clickable : {false, true}) {
      fw::testing::TestWindow win(t, fw::Size{300, 240}, [&](fw::Window& w, fw::App& app) {
        FilePreview preview;
        preview.entry = entry;
        preview.id = "preview";
        preview.fs = fake;
        preview.layout = layout;
        if (clickable)
          preview.on_click = std::make_shared<const FilePreviewClick>(
              [](const fw::ClickEvent&, fw::Window&, fw::App&) {});
        return fw::AnyElement(fw::div().p(fw::px(8)).child(std::move(preview).render(w, app)));
      });
      const auto& theme = theme::current_resolved_theme(t.app());
      // Gives nothing when the element has no style or no fill, so an unfilled preview can be
      // compared too. `std::get` throws if the fill is not a plain colour.
      auto background = [&]() -> std::optional<fw::Hsla> {
        const auto style = win.style_of("preview");
        if (!style || !style->background) return std::nullopt;
        return std::get<fw::Hsla>(*style->background);
      };
      // Taken before the pointer moves, as this is what a preview that cannot be clicked must
      // still show afterwards.
      const auto resting = background();
      win.move_to(win.center_of("preview"));
      win.refresh();
      // The theme colour's own opacity is halved, not set to one half: 0.8 would become 0.4.
      const auto expected =
          clickable
              ? std::optional(fw::with_alpha(theme.surface_subtle, theme.surface_subtle.a * 0.5f))
              : resting;
      EXPECT_EQ(background(), expected)
          << "layout " << int(layout) << (clickable ? " clickable" : "");
    }
  }
}

// The card and the pane are filled with one colour, the pane background; the thumbnail's own
// background is another.
TEST(FilePreviewLook, TheCardAndThePaneShareTheirBackground) {
  fw::TestApp t;
  auto fake = std::make_shared<FakeFileSystem>(t.app().background());
  fake->add_file("/d/notes.txt", "line 1\n");
  const DirEntry entry = preview_test_entry(*fake, "/d/notes.txt");
  std::vector<std::optional<fw::Fill>> fills;
  for (const auto layout : {FilePreviewLayout::Card, FilePreviewLayout::Pane}) {
    fw::testing::TestWindow win(t, fw::Size{300, 240}, [&](fw::Window& w, fw::App& app) {
      FilePreview preview;
      preview.entry = entry;
      preview.id = "preview";
      preview.fs = fake;
      preview.layout = layout;
      return std::move(preview).render(w, app);
    });
    win.refresh();
    const auto style = win.style_of("preview");
    ASSERT_TRUE(style);
    fills.push_back(style->background);
  }
  // Without this check, two missing fills would compare equal and the test would pass.
  ASSERT_TRUE(fills[0]);
  EXPECT_EQ(fills[1], fills[0]);
}

TEST(FilePreviewFifo, AFifoNamedLikeTextIsNeverOpened) {
  fw::TestApp t;
  vorl::testing::ScratchFolder dir;
  // Must succeed: with nothing at the path the read would fail as well, and the icon block would
  // prove nothing about FIFOs.
  ASSERT_EQ(::mkfifo((dir / "x.txt").c_str(), 0600), 0);
  auto local = std::make_shared<LocalFileSystem>(t.app().background());
  DirEntry entry;
  entry.path = dir / "x.txt";
  entry.name = "x.txt";
  entry.size = 5;  // as if it had content: the read is still refused, never blocked on
  fw::testing::TestWindow win(t, fw::Size{300, 240}, [&](fw::Window& w, fw::App& app) {
    FilePreview preview;
    preview.entry = entry;
    preview.fs = local;
    return std::move(preview).render(w, app);
  });
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a read that
  // opened it that way would hang in this loop.
  for (int i = 0; i < 3; ++i) {
    win.refresh();
    t.run_until_parked();
  }
  win.refresh();
  const auto& texts = win.window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts, "TXT · 5B"), texts.end()) << "the icon block";
}

}  // namespace
}  // namespace vorl::components
