// A picked backup file restored into a fresh in-memory library; the live database is never
// opened. Whatever the bytes, the restore leaves no temporary folder behind.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/targets.h"
#include "src/storage/restore.h"

namespace velpra::fuzz {
namespace {

namespace fs = std::filesystem;

// The picked file sits in a folder of its own, removed when the program ends.
struct PickedFile {
  PickedFile() {
    std::string pattern = (fs::temp_directory_path() / "velpra-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
  }
  ~PickedFile() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

}  // namespace

void backup_restore(Bytes data) {
  static const PickedFile picked;
  const fs::path path = picked.folder / "picked.backup";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  auto db = velpra::storage::open_memory_database();
  if (!db) std::abort();
  (void)velpra::storage::restore_database_backup(*db, path, 1700000000);
}

}  // namespace velpra::fuzz
