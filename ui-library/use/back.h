#pragma once
// Back-button claims. A claim tells the app that the next back action belongs to its holder:
// whatever a back action can close or undo (the router with history to go back to, an open
// overlay) takes a claim while it can, and gives it back when it no longer can. Claims form a
// stack on the UI thread; the most recent claim still held answers a back action. Whether any
// claim is held is reported to the device adapter (device.h) on each change.
//
// Also here: the app's back-gesture signal, the progress of a back gesture that the device reports
// while the user performs it, which overlays follow in their closing animation.
//
// UI thread only; the stack, its counter and the claimed flag live per thread.

#include <cstdint>
#include <optional>

#include "ui-library/use/signal.h"

namespace vorl::use {

// A claim; numbers grow by one per claim on a thread, starting at 0. A plain value: it ends only
// through release_back_claim, never by being dropped.
struct BackClaim {
  std::uint64_t number = 0;
  friend bool operator==(BackClaim, BackClaim) = default;
};

// A back gesture under way.
struct BackGesture {
  float progress = 0;     // 0 to 1
  std::uint8_t code = 0;  // the device's code, unchanged
  friend bool operator==(const BackGesture&, const BackGesture&) = default;
};

// Takes a new claim on top of the stack.
BackClaim push_back_claim();

// Removes the claim wherever it stands, keeping the order of the others; a claim that is not on
// the stack changes nothing, and neither does a release while the thread ends after its stack.
void release_back_claim(BackClaim claim);

// True when the claim is the most recent one still held: the next back action is its own.
bool back_claim_is_top(BackClaim claim);

// The app's back-gesture signal (empty while no gesture is under way), made on first use. When the
// device adapter reports gestures, a task forwards them into it for as long as the device does.
Signal<std::optional<BackGesture>> back_state_signal(fw::App& app);

}  // namespace vorl::use
