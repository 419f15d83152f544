#include "ui-library/use/back.h"

#include <algorithm>
#include <vector>

#include "ui-library/use/detail/borrow_cell.h"
#include "ui-library/use/detail/thread_slot.h"
#include "ui-library/use/device.h"
#include "ui-library/use/global_signal.h"

namespace vorl::use {
namespace {

struct ClaimStack {
  std::uint64_t next = 0;
  std::vector<std::uint64_t> claims;  // in the order they were taken
  bool claimed = false;               // what the device was last told
};

detail::ThreadSlot<detail::BorrowCell<ClaimStack>>& claim_slot() {
  thread_local detail::ThreadSlot<detail::BorrowCell<ClaimStack>> slot;
  return slot;
}

detail::BorrowCell<ClaimStack>& claim_stack() { return claim_slot().get("the back claim stack"); }

// Tells the device when "any claim held" changed, after the stack's borrow has ended.
void update_claimed(bool held) {
  {
    auto stack = claim_stack().borrow();
    if (stack->claimed == held) return;
    stack->claimed = held;
  }
  if (auto adapter = device_adapter()) adapter->set_back_claimed(held);
}

struct BackState {
  using Value = std::optional<BackGesture>;
};

}  // namespace

BackClaim push_back_claim() {
  BackClaim claim;
  {
    auto stack = claim_stack().borrow();
    claim.number = stack->next++;
    stack->claims.push_back(claim.number);
  }
  update_claimed(true);
  return claim;
}

void release_back_claim(BackClaim claim) {
  // Objects that outlive the thread's own state (a static app shutting down after the thread's
  // locals) release their claims into a stack that has already ended with every claim in it.
  auto* cell = claim_slot().get_if();
  if (!cell) return;
  bool held;
  {
    auto stack = cell->borrow();
    std::erase(stack->claims, claim.number);
    held = !stack->claims.empty();
  }
  update_claimed(held);
}

bool back_claim_is_top(BackClaim claim) {
  auto stack = claim_stack().borrow();
  return !stack->claims.empty() && stack->claims.back() == claim.number;
}

Signal<std::optional<BackGesture>> back_state_signal(fw::App& app) {
  const bool existed = app.has_global<GlobalSignal<BackState>>();
  auto signal = global_signal<BackState>(app);
  if (existed) return signal;
  auto adapter = device_adapter();
  if (!adapter) return signal;
  auto events = adapter->back_gesture_events();
  if (!events) return signal;
  app.spawn([signal, events = std::move(*events)](fw::AsyncApp cx) mutable -> fw::Task<void> {
       while (auto event = co_await events.recv()) {
         std::optional<BackGesture> next;
         if (event->kind == BackGestureEventKind::Progress) {
           // A NaN stays a NaN: it never equals anything, so it always counts as a change.
           next = BackGesture{std::clamp(event->progress, 0.0F, 1.0F), event->code};
         }
         if (!cx.update([&](fw::App& app) { signal.set(next, app); })) co_return;
       }
     })
      .detach();
  return signal;
}

}  // namespace vorl::use
