/*
 * Turns the reader's state into one frame. The per-frame step moves the chapter and its queries on
 * first, then the root element is built, and a single status decides between a card and the stage
 * with its overlays. That status is worked out again on each render and not stored, so a retry
 * button only has to refetch its query for a later frame to change. Click and key callbacks hold
 * the reader, the router and the queries weakly and do nothing once these are gone.
 */
#include "app/reader/view/frame.h"

#include <memory>
#include <string>

#include "app/reader/actions.h"
#include "app/reader/keys.h"
#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/navigation.h"
#include "app/reader/pointer.h"
#include "app/reader/timers.h"
#include "app/reader/typical_page_size.h"
#include "app/reader/view/handlers.h"
#include "app/reader/view/overlays.h"
#include "app/reader/view/stage.h"
#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

namespace vc = vorl::components;

std::shared_ptr<const std::string> shared_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// The handler carries its own copies of the two ids and needs no reader at the click. It pushes a
// history entry, so going back from the series leads to the reader's link again.
vc::Button back_to_series_button(const Reader& reader) {
  vc::Button back = vc::new_button("reader-status-back", "Back to the series");
  back.leading_icon = "i-lucide-arrow-left";
  back.on_click = std::make_shared<const vc::ButtonClick>(
      [router = reader.router, source = reader.source_id, manga = reader.manga_id](
          const fw::ClickEvent&, fw::Window&, fw::App& app) {
        if (auto shown = router.lock()) {
          shown->navigate(series_route_path(source, manga), vorl::router::HistoryMode::push(), app);
        }
      });
  return back;
}

// Only a weak reference goes into the handler: a button left over from a chapter already closed
// does not keep that query alive, and its click does nothing. A null query gives the same inert
// button.
template <class Observer>
vc::Button refetch_button(fw::ElementId id, std::shared_ptr<Observer> query) {
  vc::Button retry = vc::new_button(std::move(id), "Try again");
  retry.on_click = std::make_shared<const vc::ButtonClick>(
      [query = std::weak_ptr<Observer>(query)](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        if (auto shown = query.lock()) shown->refetch(app);
      });
  return retry;
}

// Empty without an observer, without an entry or without an error, so a card can be built from it
// in each of these cases.
template <class Observer>
std::string query_error_text(const std::shared_ptr<Observer>& query, fw::App& app) {
  if (!query) return {};
  auto entry = query->entry(app);
  if (!entry) return {};
  const auto state = entry->state().get(app);
  return state.error ? *state.error : std::string();
}

// An error counts only while there is no data. A refetch that fails after an earlier success
// leaves both set, and the reader goes on with the data it has instead of showing a card.
template <class Observer>
bool query_failed(const std::shared_ptr<Observer>& query, fw::App& app) {
  if (!query) return false;
  auto entry = query->entry(app);
  if (!entry) return false;
  const auto state = entry->state().get(app);
  return state.error && !state.data;
}

vc::Alert status_alert(fw::ElementId id, std::string title, std::string description,
                       vc::Button retry) {
  vc::Alert alert(std::move(id), std::move(title));
  alert.description = std::move(description);
  alert.color = vorl::theme::ColorRole::Error;
  alert.variant = vc::AlertVariant::Subtle;
  alert.actions.push_back(std::move(retry));
  return alert;
}

vc::Empty status_empty(std::string title) {
  return vc::new_empty_state_from_string(std::move(title));
}

// `status` must come from reader_status for this same reader in this frame: LoadingPages and
// PagesFailed read reader.open without a check, which holds because reader_status returns them
// only for an open chapter. Ready has no card and yields an empty element. The switch has no
// default, so a compiler that warns about unhandled enumerators points out a status added later.
fw::AnyElement status_element(Reader& reader, ReaderStatus status, fw::App& app) {
  switch (status) {
    case ReaderStatus::SeriesFailed:
      return fw::AnyElement(status_alert("reader-series-error", "This series could not be opened",
                                         query_error_text(reader.series_query, app),
                                         refetch_button("reader-series-retry",
                                                        reader.series_query))
                                .with_icon("i-lucide-cloud-off"));
    case ReaderStatus::MissingChapter: {
      vc::Empty empty = status_empty("This chapter isn't available");
      empty.icon = "i-lucide-file-question";
      empty.description = shared_text("The series doesn't list a chapter \"" +
                                      reader.missing_chapter.value_or(std::string()) +
                                      "\" (or it has no pages to read).");
      empty.actions.push_back(back_to_series_button(reader));
      return fw::AnyElement(std::move(empty));
    }
    case ReaderStatus::Opening:
      return fw::AnyElement(status_empty("Opening the chapter"));
    case ReaderStatus::LoadingPages:
      return fw::AnyElement(
          status_empty("Loading " + format_chapter_number(reader.open->chapter)));
    case ReaderStatus::PagesFailed: {
      vc::Alert alert = status_alert(
          "reader-pages-error", chapter_display_title(reader.open->chapter) + " could not be loaded",
          query_error_text(reader.open->pages_query, app),
          refetch_button("reader-pages-retry", reader.open->pages_query));
      // This card goes without an icon, while the series card sets its own.
      alert.icon.reset();
      return fw::AnyElement(std::move(alert));
    }
    case ReaderStatus::NoPages: {
      vc::Empty empty = status_empty("This chapter has no pages");
      empty.icon = "i-lucide-file-x";
      empty.actions.push_back(back_to_series_button(reader));
      return fw::AnyElement(std::move(empty));
    }
    case ReaderStatus::Ready:
      break;
  }
  return {};
}

// For the status frames, which return before the overlays are added and so need a way out of their
// own. The key in the tooltip is only a hint; key presses go through the root's handler.
fw::AnyElement reader_close_button(const fw::WeakEntity<Reader>& self) {
  vc::Button close = vc::new_button("reader-close", "");
  close.icon = "i-lucide-arrow-left";
  close.tooltip = "Close the reader";
  close.tooltip_keys = {"Esc"};
  close.on_click = std::make_shared<const vc::ButtonClick>(
      [self](const fw::ClickEvent&, fw::Window& window, fw::App& app) {
        static_cast<void>(self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
          close_reader(r, cx);
          focus_reader_root(r, window);
        }));
      });
  return fw::AnyElement(std::move(close)
                            .with_variant(vorl::theme::ColorVariant::Ghost)
                            .with_color(vorl::theme::ColorRole::Neutral));
}

fw::Div reader_root_element(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const fw::Edges<float> insets = window.content_insets();
  const fw::WeakEntity<Reader> self = cx.weak_entity();
  auto root = fw::div().id("reader").key_context("Reader").track_focus(reader.focus);
  // Negative offsets push each side out by its inset. With top 10, right 4, bottom 20 and left 6,
  // the root starts at (-6, -10) and is 10 wider and 30 taller than its parent. This needs a
  // positioned parent of the window's size; without insets the root simply fills its parent.
  if (insets.top != 0 || insets.right != 0 || insets.bottom != 0 || insets.left != 0) {
    // Over the whole window surface, the platform's insets included.
    root.absolute()
        .top(fw::px(-insets.top))
        .right(fw::px(-insets.right))
        .bottom(fw::px(-insets.bottom))
        .left(fw::px(-insets.left));
  } else {
    root.relative().size_full();
  }
  return std::move(
      std::move(root)
          .bg(vorl::theme::current_resolved_theme(cx.app()).surface)
          .overflow_hidden()
          .on_key_down([self](const fw::KeyDownEvent& event, fw::Window& window, fw::App& app) {
            const auto handled = self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              return handle_reader_key(r, event, window, cx);
            });
            // Two conditions: the update reached a living reader, and the reader used the key. A
            // key it did not use travels on to the handlers further out.
            if (handled && *handled) window.stop_propagation();
          })
          .on_mouse_move([self](const fw::MouseMoveEvent& event, fw::Window&, fw::App& app) {
            static_cast<void>(self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              on_reader_pointer_move(r, event, cx);
            }));
          })
          .capture_key_up([self](const fw::KeyUpEvent& event, fw::Window&, fw::App& app) {
            // Listening in the capture phase lets the root see a release before its children do,
            // so a child that consumes the key-up cannot leave a scroll key held.
            static_cast<void>(self.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              release_held_scroll_key(r, event, cx);
            }));
          }));
}

}  // namespace

// The order settles overlaps. A failed series wins over a missing chapter, and a page list already
// at hand wins over an error of its query, which is then not even asked. A null pages query
// without a list counts as loading, since query_failed is false for null.
ReaderStatus reader_status(const Reader& reader, fw::App& app) {
  if (query_failed(reader.series_query, app)) return ReaderStatus::SeriesFailed;
  if (reader.missing_chapter) return ReaderStatus::MissingChapter;
  if (!reader.open) return ReaderStatus::Opening;
  if (!reader.open->page_list) {
    return query_failed(reader.open->pages_query, app) ? ReaderStatus::PagesFailed
                                                       : ReaderStatus::LoadingPages;
  }
  if (reader.open->page_list->pages.empty()) return ReaderStatus::NoPages;
  return ReaderStatus::Ready;
}

// Only a missing page list is passed as nullopt; a list that is there but empty is passed as an
// empty span.
std::array<float, 2> default_page_size(const Reader& reader) {
  if (!reader.open || !reader.open->page_list) return typical_page_size(std::nullopt);
  return typical_page_size(std::span<const PageSlot>(reader.open->page_list->slots));
}

fw::AnyElement render_reader_view(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  // Refreshed on every render and ahead of open_chapter, so the steps below find this frame's
  // value in the reader.
  reader.incognito = settings::incognito_setting(cx).get(cx);
  // These steps come before the early returns below, so a reader that is hidden or shows a card
  // still moves its chapter on. They also have to precede reader_status, which reads the open
  // chapter and its page list.
  open_chapter(reader, cx);
  preload_next_chapter_pages(reader, cx);
  const ReaderSettings settings = reader.settings.get(cx);
  // The keys come back to the reader, but for the end card's buttons that Tab reached.
  if (!reader.focus.is_focused(window) && !any_overlay_open(reader, cx) &&
      !end_card_button_focused(reader, settings, window, cx)) {
    window.defer_focus(reader.focus);
  }
  fw::Div root = reader_root_element(reader, window, cx);
  // The bare root still has the key handler and the focus, which is what lets a key bring
  // everything back.
  if (reader.hide_everything) return fw::AnyElement(std::move(root));

  const ReaderStatus status = reader_status(reader, cx);
  if (status != ReaderStatus::Ready) {
    // With insets the root is placed absolutely, and this relative box is what its negative
    // offsets are measured from.
    return fw::AnyElement(
        fw::div().relative().size_full().child(
            std::move(root)
                .flex()
                .items_center()
                .justify_center()
                .p(fw::rems(2))
                .child(fw::div().w_full().max_w(fw::px(520)).child(
                    status_element(reader, status, cx)))
                .child(fw::div()
                           .absolute()
                           .top(fw::rems(0.5f))
                           .left(fw::rems(0.5f))
                           .child(reader_close_button(cx.weak_entity())))));
  }

  // The stage goes in before the overlays because later children paint over earlier ones.
  for (auto& part : render_reader_stage(reader, settings, window, cx)) {
    root.child(std::move(part));
  }
  for (auto& part : reader_overlays(reader, settings, window, cx)) {
    root.child(std::move(part));
  }
  return fw::AnyElement(std::move(root));
}

}  // namespace velpra::ui::reader
