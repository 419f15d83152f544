// A Mihon or Tachiyomi backup picked for import: the gzip layer and the message walk, under
// limits small enough for the fuzzer's memory, then the import of what it read into a fresh
// in-memory library. The same message gzipped must read as it does plain.

#include <cstdlib>

#include "fuzz/targets.h"
#include "src/imports/mihon/backup_reader.h"
#include "src/imports/mihon/import.h"
#include "src/imports/mihon/testing/wire_writer.h"
#include "src/storage/database.h"

namespace velpra::fuzz {
namespace {

namespace mh = velpra::imports::mihon;

mh::BackupLimits fuzz_limits() {
  mh::BackupLimits limits;
  limits.file_bytes = 4u << 20;
  limits.inflated_bytes = 16u << 20;
  limits.series = 2'000;
  limits.entries_per_series = 20'000;
  limits.entries = 200'000;
  limits.kept_bytes = 32u << 20;
  return limits;
}

// What the import sees of a backup, to compare two reads of one message.
bool same_backup(const mh::MihonBackup& a, const mh::MihonBackup& b) {
  if (a.series.size() != b.series.size() || a.categories.size() != b.categories.size() ||
      a.source_names != b.source_names) {
    return false;
  }
  for (std::size_t i = 0; i < a.series.size(); ++i) {
    const auto& x = a.series[i];
    const auto& y = b.series[i];
    if (x.url != y.url || x.title != y.title || x.chapters.size() != y.chapters.size() ||
        x.visits.size() != y.visits.size() || x.categories != y.categories) {
      return false;
    }
  }
  return true;
}

}  // namespace

void mihon_backup(Bytes data) {
  static const mh::BackupLimits limits = fuzz_limits();
  const auto bytes = std::as_bytes(data);
  const auto plain = mh::parse_mihon_backup(bytes, limits);
  const bool gzipped = data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  if (!gzipped && data.size() < (64u << 10)) {
    const std::string packed = mh::testing::gzip_bytes(text_of(data));
    const auto again = mh::parse_mihon_backup(std::as_bytes(std::span(packed)), limits);
    if (plain.has_value() != again.has_value()) std::abort();
    if (plain && !same_backup(*plain, *again)) std::abort();
    if (!plain && plain.error().kind != again.error().kind) std::abort();
  }
  if (!plain || plain->series.empty()) return;
  auto db = velpra::storage::open_memory_database();
  if (!db) std::abort();
  (void)mh::import_mihon_backup(*db, *plain, 1700000000);
}

}  // namespace velpra::fuzz
