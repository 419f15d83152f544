/*
 * Keeps one announcer and one live-regions view per app, both stored as app globals and made on
 * first request. An announcement replaces a text in the announcer and notifies; the view observes
 * the announcer, notifies itself in turn, and its next render turns the stored texts into two
 * status nodes. Announcing and drawing may start in either order, because both reach the announcer
 * through the same lookup.
 */
#include "ui-library/components/announce.h"

#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/window/render_alone.h"

namespace vorl::components {
namespace {

constexpr std::string_view kZeroWidthSpace = "\u200b";

// The globals are looked up by type, so this wrapper and the one below give each entity a key of
// its own.
struct AppAnnouncer {
  fw::Entity<Announcer> entity;
};

struct AppLiveRegions {
  fw::Entity<LiveRegions> entity;
};

fw::AnyElement live_region(std::string_view id, const std::string& text, Politeness politeness) {
  fw::accessibility::Properties properties;
  properties.role = fw::accessibility::Role::Status;
  properties.live = politeness == Politeness::Assertive ? fw::accessibility::Live::Assertive
                                                        : fw::accessibility::Live::Polite;
  // Atomic makes a screen reader read the whole text again after a change, not just the part that
  // differs.
  properties.atomic = true;
  properties.name = text;  // an empty text names nothing
  fw::Div region;
  region.id(fw::ElementId(id));
  return fw::AnyElement(std::move(region).accessibility(std::move(properties)));
}

// A zero-size box at the top left: the regions take no room and move nothing. Cached in it and
// read by nothing around them, an announcement renders the regions alone.
const fw::StyleRefinement& live_regions_box() {
  static const fw::StyleRefinement box = [] {
    fw::StyleRefinement b;
    b.position = fw::layout::Position::Absolute;
    b.inset.top = fw::layout::px(0);
    b.inset.left = fw::layout::px(0);
    b.width = fw::layout::px(0);
    b.height = fw::layout::px(0);
    return b;
  }();
  return box;
}

}  // namespace

void announce_text(Announcer& announcer, std::string_view text, Politeness politeness) {
  auto& slot = politeness == Politeness::Assertive ? announcer.assertive : announcer.polite;
  // Copied before the slot is replaced, so `text` may even be a view into the string the slot
  // holds now.
  std::string next(text);
  // The comparison is with the stored text, suffix included: after "Saved" and then "Saved" plus
  // the space, a third "Saved" differs again and is stored plain.
  if (*slot == text) next += kZeroWidthSpace;
  slot = std::make_shared<const std::string>(std::move(next));
}

fw::Entity<Announcer> announcer_for_app(fw::App& app) {
  if (auto* global = app.try_global<AppAnnouncer>()) return global->entity;
  auto entity = app.new_entity<Announcer>(Announcer{});
  app.set_global(AppAnnouncer{entity});
  return entity;
}

void announce(std::string_view text, fw::App& app) {
  auto announcer = announcer_for_app(app);
  announcer.update(app, [&](Announcer& a, fw::Context<Announcer>& cx) {
    announce_text(a, text, Politeness::Polite);
    // Without this notification the view's observer would not run, and the new text would wait for
    // some other render.
    cx.notify();
  });
}

fw::AnyElement render_live_regions(LiveRegions& view, fw::Window&, fw::Context<LiveRegions>& cx) {
  const Announcer& a = view.announcer.read(cx);
  fw::Div container;
  // The same box is given to `cached` below, so the container and its cached view agree on size
  // and position.
  fw::refine(container.style(), live_regions_box());
  container.style().overflow_x = fw::layout::Overflow::Hidden;
  container.style().overflow_y = fw::layout::Overflow::Hidden;
  container.child(live_region(kPoliteRegionId, *a.polite, Politeness::Polite));
  container.child(live_region(kAssertiveRegionId, *a.assertive, Politeness::Assertive));
  return fw::AnyElement(std::move(container));
}

fw::AnyElement LiveRegions::render(fw::Window& window, fw::Context<LiveRegions>& cx) {
  return render_live_regions(*this, window, cx);
}

fw::AnyView live_regions_for_app(fw::App& app) {
  if (auto* global = app.try_global<AppLiveRegions>()) {
    return fw::AnyView(global->entity).cached(live_regions_box());
  }
  auto announcer = announcer_for_app(app);
  auto view = app.new_entity<LiveRegions>([&](fw::Context<LiveRegions>& cx) {
    // The view owns the subscription, which ties the observation to the view's own lifetime.
    return LiveRegions{.announcer = announcer,
                       .observation = cx.observe(
                           announcer, [](LiveRegions&, const fw::Entity<Announcer>&,
                                         fw::Context<LiveRegions>& inner) { inner.notify(); })};
  });
  app.set_global(AppLiveRegions{view});
  // Reached once per app, since later calls return early with the stored view.
  fw::render_alone(app, view.id());
  return fw::AnyView(view).cached(live_regions_box());
}

}  // namespace vorl::components
