#include "ui-library/components/files/preview.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"

namespace vorl::components {
namespace {

TEST(Preview, KindByEntry) {
  struct Case {
    std::string name;
    EntryKind kind;
    PreviewKind expected;
  };
  const Case cases[] = {
      {"photos.png", EntryKind::Dir, PreviewKind::Other},
      {"README", EntryKind::File, PreviewKind::Text},
      {".gitignore", EntryKind::File, PreviewKind::Text},
      {"archive.tar.gz", EntryKind::File, PreviewKind::Other},
      {"Photo.JPG", EntryKind::File, PreviewKind::Image},
      {"scan.tiff", EntryKind::File, PreviewKind::Image},
      {"clip.webm", EntryKind::File, PreviewKind::Other},
      {"pic.avif", EntryKind::File, PreviewKind::Other},
  };
  for (const auto& c : cases) {
    DirEntry e{.path = c.name, .name = c.name, .kind = c.kind};
    EXPECT_EQ(preview_kind(e), c.expected) << c.name;
  }
}

TEST(Preview, MimeTypes) {
  EXPECT_EQ(mime_type_for_name("Report.PDF"), "application/pdf");
  EXPECT_EQ(mime_type_for_name("archive.tar.gz"), std::nullopt);
  EXPECT_EQ(mime_type_for_name(".json"), std::nullopt);
  EXPECT_EQ(mime_type_for_name("notes.markdown"), std::nullopt);
  EXPECT_EQ(mime_type_for_name("/home/a.b/x.jpeg"), "image/jpeg");
  EXPECT_EQ(mime_type_for_name("scan.tif"), std::nullopt);
}

TEST(Preview, DecodesText) {
  EXPECT_EQ(decode_preview_text("a\r\n\tb"), "a\n    b");
  EXPECT_EQ(decode_preview_text(std::string("ok\0", 3)), std::nullopt);
  EXPECT_EQ(decode_preview_text("caf\xC3"), "caf");  // cut last character
  EXPECT_EQ(decode_preview_text("ca\xFF"
                                "fe"),
            std::nullopt);  // invalid middle byte
  EXPECT_EQ(decode_preview_text("lone\r"), "lone\r");
  // A last byte that no character can start is not a cut, it is not text.
  EXPECT_EQ(decode_preview_text("end\xFF"), std::nullopt);
  EXPECT_EQ(decode_preview_text("\xE2\x82"), "");  // the only character, cut
}

TEST(Preview, LoadsTheTextOfARead) {
  fw::TestApp t;
  auto load = [&](FsResult<std::string> read) {
    auto task = t.app().foreground().spawn(
        load_preview_text(FsTask<std::string>::ready(std::move(read))));
    t.run_until_parked();
    return task.get();
  };
  EXPECT_EQ(load(std::string("a\r\n\tb")), "a\n    b");
  EXPECT_EQ(load(std::string("ok\0", 3)), std::nullopt) << "not text";
  EXPECT_EQ(load(std::unexpected(FsError{FsErrorKind::NotFound, "gone"})), std::nullopt)
      << "a failed read";
}

TEST(Preview, LinesStopAtTheLimitAndAfterAFinalLineFeed) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line\n";
  TextPreviewLines lines(kPreviewLineLimit, text);
  int count = 0;
  while (auto line = lines.next()) {
    EXPECT_EQ(*line, "line");
    ++count;
  }
  EXPECT_EQ(count, 400);

  TextPreviewLines few(kPreviewLineLimit, "a\r\n\nb\n");
  EXPECT_EQ(few.next(), "a");
  EXPECT_EQ(few.next(), "") << "an empty line in between keeps its row";
  EXPECT_EQ(few.next(), "b");
  EXPECT_EQ(few.next(), std::nullopt);
}

}  // namespace
}  // namespace vorl::components
