#pragma once
// The foreground end of a self-update check: the check runs on the I/O runtime; this task waits
// for it and hands its outcome, with what the check was started with, to the self-update entity
// on the UI thread. It holds no policy of its own.
//
// The entity type `Target` has
//   void check_finished(std::expected<Result, std::string> outcome, Prefs prefs,
//                       fw::Context<Target>& cx);
// A check whose task panicked or was cancelled arrives as that failure's text.

#include <expected>
#include <string>
#include <utility>

#include "framework/app/app.h"
#include "framework/async/task.h"

namespace velpra::ui::start {

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
template <class Target, class Result, class Prefs>
fw::Task<void> await_update_check(fw::AsyncApp cx, fw::WeakEntity<Target> target,
                                  fw::Task<Result> check, Prefs prefs) {
  auto joined = co_await std::move(check).join();
  std::expected<Result, std::string> outcome =
      joined ? std::expected<Result, std::string>(std::move(*joined))
             : std::unexpected(fw::display(joined.error()));
  // A gone app or a released entity ends the task silently.
  static_cast<void>(target.update(cx, [&](Target& entity, fw::Context<Target>& context) {
    entity.check_finished(std::move(outcome), std::move(prefs), context);
  }));
}
#pragma GCC diagnostic pop

}  // namespace velpra::ui::start
