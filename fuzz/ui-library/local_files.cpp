// Files the program reads back from the disk, which a user, another program or a crash may have
// left in any state; the first byte picks one. A settings file is read as every settings type
// (a value read must write to a file that reads to the same text), the dashboard file likewise,
// a Trash info file as the Trash reader finds it, and a file's first bytes as its text preview.
// The files go in a scratch folder removed when the program ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json/codec.h"
#include "base/text/utf8.h"
#include "fuzz/scratch_folder.h"
#include "fuzz/targets.h"
#include "src/settings/keys.h"
#include "ui-library/components/dashboard/storage.h"
#include "ui-library/components/files/fs/trash_store.h"
#include "ui-library/components/files/preview.h"
#include "ui-library/use/storage.h"

namespace velpra::fuzz {
namespace {

namespace fs = std::filesystem;
namespace st = velpra::settings;

const fs::path& scratch() {
  static const ScratchFolder made;
  static const bool trash_made = [] {
    fs::create_directories(made.path() / "Trash" / "info");
    fs::create_directories(made.path() / "Trash" / "files");
    return true;
  }();
  (void)trash_made;
  return made.path();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
void settings_file_as(const st::SettingKey<T>& key, const fs::path& file) {
  const auto value = vorl::use::load_stored_json<T>(file);
  if (!value) return;
  const std::string written = velpra::json::write_indented(*value);
  const fs::path again = scratch() / (std::string(key.name) + ".json");
  write_file(again, written);
  const auto reread = vorl::use::load_stored_json<T>(again);
  if (!reread || velpra::json::write_indented(*reread) != written) std::abort();
}

void settings_file(std::string_view bytes) {
  const fs::path file = scratch() / "picked.json";
  write_file(file, bytes);
  settings_file_as(st::kNotifyForKey, file);
  settings_file_as(st::kLibraryPrefsKey, file);
  settings_file_as(st::kBackupPrefsKey, file);
  settings_file_as(st::kReaderSettingsKey, file);
  settings_file_as(st::kAdultContentKey, file);
  settings_file_as(st::kSidebarWidthKey, file);
  settings_file_as(st::kUpdatesCheckedAtKey, file);
  settings_file_as(st::kThemeKey, file);
  settings_file_as(st::kDownloadPrefsKey, file);
  settings_file_as(st::kProviderPrefsKey, file);
  settings_file_as(st::kUpdatePrefsKey, file);
  settings_file_as(st::kTamselKey, file);
  settings_file_as(st::kReaderSettingsByTitleKey, file);
  settings_file_as(st::kLibraryFoldersKey, file);
  settings_file_as(st::kCubariAddressKey, file);
}

void dashboard_file(std::string_view text) {
  const auto layout = vorl::components::read_dashboard_layout(text);
  if (!layout) return;
  const std::string written = vorl::components::write_dashboard_layout(*layout);
  const auto again = vorl::components::read_dashboard_layout(written);
  if (!again || vorl::components::write_dashboard_layout(*again) != written) std::abort();
}

void trash_info(std::string_view bytes) {
  namespace ts = vorl::components::trash_store;
  const fs::path trash = scratch() / "Trash";
  const fs::path info = trash / "info" / "item.trashinfo";
  write_file(info, bytes);
  write_file(trash / "files" / "item", "x");
  if (const auto item = ts::read_info(info, scratch())) {
    if (!item->original.is_absolute()) std::abort();
  }
  for (const auto& item : ts::list_items(trash)) {
    if (!item.original.is_absolute()) std::abort();
  }
}

void preview(std::string_view bytes) {
  namespace vc = vorl::components;
  (void)vc::is_image_name(bytes);
  (void)vc::mime_type_for_name(bytes);
  const auto text = vc::decode_preview_text(bytes);
  if (!text) return;
  // Each CRLF became LF; a CR before it stays, and the lines drop it.
  if (!velpra::text::is_valid_utf8(*text) || text->find('\t') != std::string::npos) std::abort();
  vc::TextPreviewLines lines(vc::kPreviewLineLimit, *text);
  std::size_t count = 0;
  while (const auto line = lines.next()) {
    if (line->find('\n') != std::string_view::npos || ++count > vc::kPreviewLineLimit) std::abort();
  }
}

}  // namespace

void local_files(Bytes data) {
  if (data.empty()) return;
  const std::string_view bytes = text_of(data).substr(1);
  switch (data[0] % 4) {
    case 0:
      settings_file(bytes);
      break;
    case 1:
      dashboard_file(bytes);
      break;
    case 2:
      trash_info(bytes);
      break;
    default:
      preview(bytes);
      break;
  }
}

}  // namespace velpra::fuzz
