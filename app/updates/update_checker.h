#pragma once
// The chapter-update checker: one entity for the program that walks the library's followed series
// one at a time, least recently checked first, fetches each from its source (a local series from
// its files) and stores it, which records its new chapters; then the end-of-check hooks announce
// them. A timer ticks 45 s after launch and every 900 s; the updates page's button checks at
// once. The check's database statements run on the UI thread, one at a time under the database's
// lock; only the remote fetches and the reading of local files leave it. UI thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/services/update_hooks.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::updates {

// progress (done, total) while a check runs (`state` 1), and when the last one finished.
using CheckStatus = services::UpdateCheckStatus;

inline constexpr std::int64_t kRecentlyChecked = 3'600;  // seconds: such a series is skipped

class UpdateChecker final : public services::UpdateCheckerSide {
 public:
  UpdateChecker(vorl::use::Signal<CheckStatus> status, fw::WeakEntity<UpdateChecker> self)
      : status_(std::move(status)), self_(std::move(self)) {}

  // Starts a check unless one runs or the program has no network side.
  void start_check(fw::App& app);
  bool checking() const { return checking_; }
  const vorl::use::Signal<CheckStatus>& status_signal() const { return status_; }

  services::UpdateCheckStatus status(fw::App& app) override;
  void set_status(services::UpdateCheckStatus status, fw::App& app) override;
  void start_update_check(fw::App& app) override { start_check(app); }
  void announce_new_chapters(std::vector<records::ChapterUpdate> updates, std::int64_t started_at,
                             fw::App& app) override;
  void clear_running_check(fw::App& app) override;

  fw::Task<void> timer;

 private:
  vorl::use::Signal<CheckStatus> status_;
  fw::WeakEntity<UpdateChecker> self_;
  fw::Task<void> task_;
  bool checking_ = false;
};

struct GlobalChecker {
  fw::Entity<UpdateChecker> entity;
};

// Builds the checker (its last check from "updates-checked-at") and its global; with `timer`
// the 45 s / 900 s ticks run for the entity's life. Once, at launch, after the services.
void install_update_checker(fw::App& app, bool timer);

// The updates page's button: a check now, whatever the settings say (none without a network
// side or while one runs). Stops the program, naming the global, before install.
void check_now(fw::App& app);

// The status the updates page and the sidebar show (the launch installs it before any window): its absence stops the program with a message
// naming the global.
vorl::use::Signal<CheckStatus> update_checker_state(fw::App& app);

}  // namespace velpra::ui::updates
