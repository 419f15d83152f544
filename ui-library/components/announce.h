#pragma once
// Texts for screen readers, without moving focus or showing anything: one app-wide `Announcer`
// holds the texts of a polite and an assertive live region, and one app-wide `LiveRegions` view
// draws them as invisible elements. Every window's root places that view last. UI thread only.

#include <memory>
#include <string>
#include <string_view>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/element/element.h"
#include "framework/window/view.h"

namespace vorl::components {

enum class Politeness : std::uint8_t { Polite = 0, Assertive = 1 };

inline constexpr std::string_view kPoliteRegionId = "vorl-live-polite";
inline constexpr std::string_view kAssertiveRegionId = "vorl-live-assertive";

struct Announcer {
  std::shared_ptr<const std::string> polite = std::make_shared<const std::string>();
  std::shared_ptr<const std::string> assertive = std::make_shared<const std::string>();
};

// Stores `text` in the region of `politeness`; the same text again gets a zero-width space after
// it (and the time after, not), so a screen reader reads a repeated text again.
void announce_text(Announcer& announcer, std::string_view text, Politeness politeness);

// The app's announcer, made empty on first use.
fw::Entity<Announcer> announcer_for_app(fw::App& app);

// Asks screen readers to read `text` politely.
void announce(std::string_view text, fw::App& app);

struct LiveRegions {
  fw::Entity<Announcer> announcer;
  fw::Subscription observation;  // re-renders the view at every announcement
  fw::AnyElement render(fw::Window& window, fw::Context<LiveRegions>& cx);
};

// One frame of the view: a zero-size box holding the polite region and then the assertive one,
// each a status node that carries its text as its label.
fw::AnyElement render_live_regions(LiveRegions& view, fw::Window& window,
                                   fw::Context<LiveRegions>& cx);

// The app's live-regions view, made on first use; every window draws this same view.
fw::AnyView live_regions_for_app(fw::App& app);

}  // namespace vorl::components
