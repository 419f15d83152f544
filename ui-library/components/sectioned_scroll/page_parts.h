#pragma once
// Pages as sequences of parts. A page type implements `SectionedPage`; `page_sections` turns it
// into the sections builder of a `SectionedScroll`, where each part is a `PartView` of its own
// that is measured, skipped while out of view and redrawn alone when notified. A page that is a
// `SlicedPage` says what each part shows of its own fields, and a notified page redraws only the
// parts whose slice changed. `PagePart` shows one part (a page's header) with the same measuring
// outside a sectioned scroll. UI thread.

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"

namespace vorl::components {

// What a page offers: how many parts it shows at a content width, and each part.
template <class P>
concept SectionedPage = requires(P& page, std::size_t index, std::optional<float> width,
                                 fw::Window& window, fw::Context<P>& cx) {
  { page.part_count(width, cx) } -> std::convertible_to<std::size_t>;
  { page.render_part(index, width, window, cx) } -> std::convertible_to<fw::AnyElement>;
};

// A page whose parts read only a slice of its fields: `part_slice(index)` is what part `index`
// shows of the page itself (what it reads of entities, signals and queries redraws it on its
// own). Equal slices draw equal parts.
template <class P>
concept SlicedPage = SectionedPage<P> && requires(const P& page, std::size_t index) {
  { page.part_slice(index) } -> std::equality_comparable;
};

// The slice type of a sliced page; nothing for the others.
template <class P>
struct PartSliceOf {
  using type = std::monostate;
};
template <SlicedPage P>
struct PartSliceOf<P> {
  using type = std::remove_cvref_t<decltype(std::declval<const P&>().part_slice(std::size_t{}))>;
};

// Renders one part with mutable access to its page.
template <class P>
using PartRenderer = std::shared_ptr<const std::function<fw::AnyElement(
    P& page, std::optional<float> width, fw::Window&, fw::Context<P>&)>>;

// One part of a page as a view of its own.
template <class P>
struct PartView {
  std::optional<float> width;
  fw::WeakEntity<P> page;
  PartRenderer<P> render_part;
  // Of a sliced page's part: its index, and the slice it was last drawn with.
  std::optional<std::size_t> index;
  std::optional<typename PartSliceOf<P>::type> shown;

  fw::AnyElement render(fw::Window& window, fw::Context<PartView>& cx) {
    auto alive = page.upgrade();
    if (!alive || !render_part) return fw::AnyElement(fw::div());
    // The part reads its page's fields: a notified page redraws it too, unless the page's
    // observer in `page_sections` compares the part's slice instead.
    if (!index) window.depend_on(alive->id());
    return alive->update(cx.app(), [&](P& p, fw::Context<P>& pcx) {
      if constexpr (SlicedPage<P>) {
        if (index) shown = std::as_const(p).part_slice(*index);
      }
      return fw::AnyElement((*render_part)(p, width, window, pcx));
    });
  }
};

// Redraws the part when the page's slice for it is no longer the one it was drawn with.
template <SlicedPage P>
void redraw_part_if_slice_changed(const fw::Entity<PartView<P>>& part, const P& page,
                                  fw::App& app) {
  const PartView<P>& view = part.read(app);
  if (!view.index || (view.shown && *view.shown == page.part_slice(*view.index))) return;
  part.update(app, [](PartView<P>&, fw::Context<PartView<P>>& cx) { cx.notify(); });
}

// Stores a new width in a part view and redraws it; an equal width (as 32-bit floats) does
// nothing.
template <class P>
void set_part_width(const fw::Entity<PartView<P>>& part, std::optional<float> width, fw::App& app) {
  if (part.read(app).width == width) return;
  part.update(app, [&](PartView<P>& v, fw::Context<PartView<P>>& cx) {
    v.width = width;
    cx.notify();
  });
}

// The part views of a page, in part order, kept under the sectioned scroll's id.
template <class P>
struct PartViewList {
  std::optional<fw::EntityId> page;  // whose parts `views` are
  std::vector<fw::Entity<PartView<P>>> views;
  bool borrowed = false;
  // A sliced page's notifications, passed on to the parts whose slice changed.
  std::optional<fw::Subscription> watch;
};

// The sections of a page: one part view per part, the same entity for a part while the count
// keeps it, each given the measured width.
template <SectionedPage P>
SectionsBuilder page_sections(fw::Entity<P> page) {
  return [page](const fw::ElementId& id, std::optional<float> width, fw::Window& window,
                fw::App& app) {
    const std::size_t count =
        page.update(app, [&](P& p, fw::Context<P>& cx) { return p.part_count(width, cx); });
    auto list = window.with_element_state<std::shared_ptr<PartViewList<P>>>(
        fw::child_id(id, "parts"),
        [](std::optional<std::shared_ptr<PartViewList<P>>> kept, fw::Window&) {
          auto l = kept ? *kept : std::make_shared<PartViewList<P>>();
          return std::pair(l, l);
        });
    if (list->borrowed) fw::diag::panic("the part view list of a page was re-entered");
    list->borrowed = true;
    // A new page under the same id (a route opened again in the next frame) gets part views of
    // its own: the old ones would draw the page that is gone, an empty block each.
    if (list->page != page.id()) {
      list->views.clear();
      list->page = page.id();
      if constexpr (SlicedPage<P>) {
        list->watch = app.observe(
            page, [weak_list = std::weak_ptr<PartViewList<P>>(list)](const fw::Entity<P>& p,
                                                                     fw::App& a) {
              auto alive = weak_list.lock();
              if (!alive) return false;
              const P& now = p.read(a);
              for (const auto& view : alive->views) redraw_part_if_slice_changed(view, now, a);
              return true;
            });
      }
    }
    auto& views = list->views;
    if (views.size() > count)
      views.erase(views.begin() + static_cast<std::ptrdiff_t>(count), views.end());
    const fw::WeakEntity<P> weak = page.downgrade();
    while (views.size() < count) {
      const std::size_t index = views.size();
      auto render = std::make_shared<const typename PartRenderer<P>::element_type>(
          [index](P& p, std::optional<float> w, fw::Window& win, fw::Context<P>& cx) {
            return fw::AnyElement(p.render_part(index, w, win, cx));
          });
      PartView<P> made{width, weak, std::move(render)};
      if constexpr (SlicedPage<P>) made.index = index;
      views.push_back(app.new_entity<PartView<P>>(std::move(made)));
    }
    std::vector<fw::AnyView> out;
    out.reserve(count);
    for (const auto& view : views) {
      set_part_width(view, width, app);
      out.emplace_back(view);
    }
    list->borrowed = false;
    return out;
  };
}

// The kept state of a `PagePart`: its measuring view and the last reported height.
struct PartState {
  fw::EntityId page;
  fw::Entity<Measured> measured;
  std::shared_ptr<std::optional<float>> height;
};

// Stores the height; true when it was unknown or differs.
inline bool record_measured_extent(std::optional<float>& cell, float height) {
  const std::optional<float> previous = std::exchange(cell, height);
  return !previous || *previous != height;
}

// One part of a page shown outside a sectioned scroll, measured like a section; its renderer is
// always called without a width. The view and renderer of the first render are kept while the
// page stays the same entity.
template <class P>
struct PagePart {
  fw::ElementId id;
  fw::Entity<P> page;
  PartRenderer<P> render_part;

  fw::AnyElement render(fw::Window& window, fw::App& app) && {
    PartState state =
        window.with_element_state<PartState>(id, [&](std::optional<PartState> kept, fw::Window&) {
          if (!kept || kept->page != page.id()) {
            auto part = app.new_entity<PartView<P>>(
                PartView<P>{std::nullopt, page.downgrade(), render_part});
            auto measured = app.new_entity<Measured>(Measured{fw::AnyView(part)});
            kept.emplace(PartState{page.id(), std::move(measured),
                                   std::make_shared<std::optional<float>>()});
          }
          PartState copy = *kept;
          return std::pair(copy, std::move(*kept));
        });
    state.measured.update(app, [&](Measured& m, fw::Context<Measured>&) {
      m.notify = window.current_view();
      m.on_measure = [cell = state.height](float, float height) {
        return record_measured_extent(*cell, height);
      };
    });
    return fw::AnyElement(fw::Div(section_wrapper(state.measured, *state.height).id(id)));
  }
};

}  // namespace vorl::components
