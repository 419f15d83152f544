// A picked backup file restored into a fresh in-memory library; the live database is never
// opened. Whatever the bytes, the restore leaves no temporary folder behind.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/scratch_folder.h"
#include "fuzz/targets.h"
#include "src/storage/restore.h"

namespace velpra::fuzz {

void backup_restore(Bytes data) {
  // The picked file sits in a folder of its own.
  static const ScratchFolder picked;
  const std::filesystem::path path = picked.path() / "picked.backup";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  auto db = velpra::storage::open_memory_database();
  if (!db) std::abort();
  (void)velpra::storage::restore_database_backup(*db, path, 1700000000);
}

}  // namespace velpra::fuzz
