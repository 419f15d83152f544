/*
 * Lets the environment choose the delay before the first weekly check: the text is parsed into a
 * WeeklyFirstCheck global, which start_weekly_backups reads once, so this has to run before it.
 */
#include "app/backup/testing/test_copy_backups.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/backup/weekly_backup.h"
#include "framework/app/app.h"

namespace velpra::ui::backup::testing {

void use_test_copy_backups(fw::App& app) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at launch only
  const char* value = std::getenv(std::string(kTestFirstBackupCheckVariable).c_str());
  if (value == nullptr) return;
  const std::string_view text(value);
  std::int64_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // Parsing stops at the first non-digit, so the end is compared too: "1500ms" yields 1500 but
  // leaves "ms" and is ignored.
  if (error != std::errc() || end != text.data() + text.size() || ms < 0) return;
  app.set_global(WeeklyFirstCheck{.delay = std::chrono::milliseconds(ms)});
}

}  // namespace velpra::ui::backup::testing
