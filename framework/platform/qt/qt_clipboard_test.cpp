/*
 * Drives the clipboard made by the factory and compares it with what Qt's own clipboard holds, so
 * that both the written formats and the read results are checked. Qt's clipboard is shared by the
 * whole process, so each test first overwrites or clears it and does not depend on what ran
 * before.
 */
#include "framework/platform/qt/qt_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "framework/platform/qt/testing/offscreen.h"

namespace fw::platform {
namespace {

TEST(QtClipboard, PngEntryReplacesTheContentUnchanged) {
  testing::offscreen_platform();
  auto clipboard = make_qt_clipboard();
  // Gives the PNG write something to replace: no text may remain afterwards.
  clipboard->write_text("before");
  // Not a decodable picture, so these seven bytes come back equal only if nothing on the way
  // re-encodes them.
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  clipboard->write_png(png);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{"image/png"});
  QByteArray bytes = data->data("image/png");
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
            std::vector<std::uint8_t>(std::begin(png), std::end(png)));
  auto image = clipboard->read_image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format, "png");
  EXPECT_EQ(image->bytes, std::vector<std::uint8_t>(std::begin(png), std::end(png)));
  EXPECT_FALSE(clipboard->read_text());
  EXPECT_FALSE(clipboard->is_empty());
}

TEST(QtClipboard, ReadsTextAndTellsEmpty) {
  testing::offscreen_platform();
  auto clipboard = make_qt_clipboard();
  clipboard->write_text("日本語");
  EXPECT_EQ(clipboard->read_text(), std::optional<std::string>("日本語"));
  EXPECT_FALSE(clipboard->read_image());
  QGuiApplication::clipboard()->clear();
  EXPECT_TRUE(clipboard->is_empty());
}

TEST(QtClipboard, ReadsTheTextOrTheFirstImageEntry) {
  testing::offscreen_platform();
  auto clipboard = make_qt_clipboard();
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(clipboard->read_text(), std::nullopt) << "empty";
  EXPECT_EQ(clipboard->read_image(), std::nullopt) << "empty";
  clipboard->write_text("Chapter 3");
  EXPECT_EQ(clipboard->read_text(), "Chapter 3");
  EXPECT_EQ(clipboard->read_image(), std::nullopt);
  // The HTML entry is no picture and is passed over; WebP then wins over PNG because it was added
  // first.
  auto data = std::make_unique<QMimeData>();
  data->setData("text/html", "<img>");
  data->setData("image/webp", "RIFF");
  data->setData("image/png", "PNG");
  QGuiApplication::clipboard()->setMimeData(data.release());
  auto image = clipboard->read_image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format, "webp");
  EXPECT_EQ(image->bytes, (std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
  EXPECT_EQ(image->id, clipboard_image("webp", image->bytes).id);
  EXPECT_NE(image->id, clipboard_image("png", image->bytes).id);
  // HTML alone does not count as text, since hasText looks for plain text or URLs.
  EXPECT_EQ(clipboard->read_text(), std::nullopt);
}

}  // namespace
}  // namespace fw::platform
