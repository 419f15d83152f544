/*
 * Drives a dialog that copies a MangaDex account's follows into the local library. The form
 * collects four credentials, and submitting it starts a foreground task that waits for sign-in and
 * fetch, then hands the list to the background executor for the database writes. That task returns
 * to the dialog through a weak handle, with either a summary or an error text. The dialog's busy
 * flag spans the whole run and blocks a second start; its open signal and error text decide what
 * render shows. Series already in the library are left as they are.
 */
#include "app/import/mangadex_import.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "app/data/observed_queries.h"
#include "app/data/source_tasks.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "app/widgets/dialog_input.h"
#include "base/text/white_space.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/io/asio_bridge.h"
#include "src/mangadex/client_async.h"
#include "src/records/time.h"
#include "src/sources/source_error.h"
#include "src/storage/library.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/form_field/form_field.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::import {
namespace {

namespace c = vorl::components;
using FollowList = std::vector<mangadex::FollowedSeries>;
using FollowsOutcome = std::expected<FollowsImportSummary, std::string>;

std::string follows_count(std::uint64_t n) {
  return n == 1 ? std::string("1 series") : fmt::format("{} series", n);
}

// Maps a follow's status to the library's. Reading and None both leave the switch and reach the
// final return, so a follow without a status is stored as Reading rather than skipped.
records::LibraryStatus library_status_of(mangadex::FollowStatus status) {
  switch (status) {
    case mangadex::FollowStatus::Planned:
      return records::LibraryStatus::Planned;
    case mangadex::FollowStatus::Completed:
      return records::LibraryStatus::Completed;
    case mangadex::FollowStatus::OnHold:
      return records::LibraryStatus::OnHold;
    case mangadex::FollowStatus::Dropped:
      return records::LibraryStatus::Dropped;
    case mangadex::FollowStatus::Reading:
    case mangadex::FollowStatus::None:
      break;
  }
  return records::LibraryStatus::Reading;
}

// Signs in and fetches the follows; the token never leaves this job.
fw::Task<mangadex::Result<FollowList>> fetch_follows_job(
    std::shared_ptr<mangadex::MangaDexClient> client, mangadex::Credentials credentials) {
  // Each await yields two separate failures: an exception pointer for the operation itself and a
  // Result for what the client reports. The first is rethrown, the second is returned as this
  // job's error. The lambda may capture by reference because the coroutine frame, which owns the
  // client and the credentials, stays alive while suspended.
  auto [signin_fault, token] =
      co_await fw::io::await_op<void(std::exception_ptr, mangadex::Result<std::string>)>(
          [&](auto handler) {
            // The client is passed without a move because the follows request below needs it
            // again; the credentials are used once, so they are moved.
            mangadex::sign_in_mangadex(client, std::move(credentials), std::move(handler));
          });
  if (signin_fault) std::rethrow_exception(signin_fault);
  // A failed sign-in ends the job here, so the follows request is sent only with a token.
  if (!token) co_return std::unexpected(std::move(token.error()));
  std::string access = *std::move(token);
  auto [follows_fault, follows] =
      co_await fw::io::await_op<void(std::exception_ptr, mangadex::Result<FollowList>)>(
          [&](auto handler) {
            mangadex::fetch_mangadex_follows(client, std::move(access), std::move(handler));
          });
  if (follows_fault) std::rethrow_exception(follows_fault);
  // A structured binding isn't moved implicitly on return, so without this std::move the whole
  // list would be copied.
  co_return std::move(follows);
}

// The database part, on the background executor: the import's time is read once, here; the list
// goes when the job ends.
FollowsOutcome write_follows_job(std::shared_ptr<storage::LibraryDatabase> db, FollowList list,
                                 bool adult) {
  // A clock set before 1970 would give a negative time, so it is raised to zero: -5 becomes 0,
  // while a normal time passes unchanged.
  const std::int64_t now = std::max<std::int64_t>(0, records::unix_now_seconds());
  auto written = import_followed_series(*db, list, adult, now);
  // Storage errors become display text here, so the awaiting task handles a single error type, a
  // string.
  if (!written) return std::unexpected(storage::display(written.error()));
  return *written;
}

// Carries one import from fetch to result. As a coroutine it takes its arguments by value, so they
// live in its frame across suspensions. The dialog is held weakly, so a running import doesn't
// keep it alive.
fw::Task<void> mangadex_import_task(fw::Task<data::DataResult<mangadex::Result<FollowList>>> fetch,
                                    std::shared_ptr<storage::LibraryDatabase> db, bool adult,
                                    fw::WeakEntity<MangaDexImport> dialog, fw::AsyncApp app) {
  data::DataResult<mangadex::Result<FollowList>> fetched = co_await std::move(fetch);
  // A starting value only; each of the three branches below replaces it.
  FollowsOutcome outcome = std::unexpected(std::string());
  // The outer result covers running the fetch and already holds text. The inner one is the
  // client's own answer, whose error needs converting to text. Only when both succeed is there a
  // list to write.
  if (!fetched) {
    outcome = std::unexpected(std::move(fetched.error()));
  } else if (!*fetched) {
    outcome = std::unexpected(sources::display(fetched->error()));
  } else {
    // The write does a lookup and perhaps an insert per series, so it runs on the background
    // executor and this task merely waits. The lambda is mutable because it moves its captured
    // database handle and list onwards.
    fw::Task<FollowsOutcome> write = app.background().spawn(
        [db = std::move(db), list = std::move(**fetched), adult]() mutable -> FollowsOutcome {
          return write_follows_job(std::move(db), std::move(list), adult);
        });
    outcome = co_await std::move(write);
  }
  // Dialog state is changed only inside these updates, after the awaits are over. Their results
  // are discarded: if the dialog can't be reached, the outcome isn't shown, but series already
  // written stay in the library.
  static_cast<void>(app.update([&](fw::App& a) {
    static_cast<void>(dialog.update(a, [&](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
      finish_mangadex_import(d, outcome, cx);
    }));
  }));
}

// Builds one labelled input. The control callback owns copies of the id, the state handle and the
// mask flag, but refers to the window by reference, so it must not be kept beyond that window's
// life.
fw::AnyElement credential_field(std::string label, std::string id,
                                const fw::Entity<c::InputState>& state, bool masked,
                                fw::Window& window, fw::App& app) {
  auto field = c::new_form_field(label);
  field.control = [&window, id = std::move(id), state, masked](
                      const c::FormFieldContext& context, fw::App& a) -> c::FormControl {
    auto input = c::new_input(fw::ElementId(id), state)
                     .with_input_type(masked ? c::InputType::password : c::InputType::text)
                     .with_full_width(true);
    // Hands the surrounding form field's context to the input, which ties the two together.
    input.field = context;
    return {std::move(input).render(window, a), std::nullopt};
  };
  return std::move(field).render(window, app);
}

}  // namespace

// Adds the follows that the library lacks and counts what happened to each. On success the three
// counts add up to the list's length: five follows, one of them adult with adult series off and
// one already stored, give 3 added, 1 already there and 1 left out. The first storage error ends
// the loop and is returned in place of the counts.
std::expected<FollowsImportSummary, storage::StorageError> import_followed_series(
    storage::LibraryDatabase& db, std::span<const mangadex::FollowedSeries> follows,
    bool adult_allowed, std::int64_t now) {
  FollowsImportSummary summary;
  // Each series is looked up right before it would be written, one statement at a time: other
  // writers may run between two series, and a failure keeps the series added before it.
  for (const mangadex::FollowedSeries& followed : follows) {
    // This test comes before the lookup, so an adult series that is already in the library still
    // counts as left out while adult series are off.
    if (!adult_allowed && followed.adult) {
      ++summary.left_out_adult;
      continue;
    }
    auto stored = storage::get_library_entry(db, records::series_ref(followed.manga));
    if (!stored) return std::unexpected(std::move(stored.error()));
    // An existing entry is never rewritten, which keeps the reader's own status and added time. It
    // also makes a repeated import harmless: series added by an earlier run are counted here.
    if (*stored) {
      ++summary.already_in_library;
      continue;
    }
    records::LibraryEntry entry;
    entry.manga = followed.manga;
    entry.status = library_status_of(followed.status);
    // Every series of one import gets the same time, passed in by the caller, so they share one
    // added time.
    entry.added_at_unix = now;
    if (auto added = storage::add_to_library(db, entry); !added)
      return std::unexpected(std::move(added.error()));
    ++summary.added;
  }
  return summary;
}

// Builds the toast's sentence, naming the optional counts only when above zero. With 3 added, 1
// already there and 2 left out it gives "3 series added, 1 already in the library. 2 series left
// out with adult series off."; with all counts zero, "0 series added."
std::string follows_import_description(const FollowsImportSummary& summary) {
  std::string text = follows_count(summary.added) + " added";
  if (summary.already_in_library > 0)
    text += fmt::format(", {} already in the library", summary.already_in_library);
  if (summary.left_out_adult > 0)
    text += ". " + follows_count(summary.left_out_adult) + " left out with adult series off";
  return text + ".";
}

// Creates the dialog closed, with empty inputs. The observers are attached in a second step
// because they need the context of an entity that already exists.
fw::Entity<MangaDexImport> mangadex_client_form_state(fw::App& app) {
  MangaDexImport state{
      .error = std::nullopt,
      .open = vorl::use::create_bool_signal(false, app),
      .client_id = c::new_input_state_with_str(app, "personal-client-\u2026"),
      .client_secret = c::new_input_state_with_str(app),
      .username = c::new_input_state_with_str(app),
      .password = c::new_input_state_with_str(app),
  };
  auto dialog = app.new_entity<MangaDexImport>(std::move(state));
  dialog.update(app, [](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
    // Whether the import button is enabled depends on the text in the inputs, so a change in any
    // of the four must redraw the dialog.
    auto redraw = [](MangaDexImport&, const fw::Entity<c::InputState>&,
                     fw::Context<MangaDexImport>& own) { own.notify(); };
    d.watch_client_id = cx.observe(d.client_id, redraw);
    d.watch_client_secret = cx.observe(d.client_secret, redraw);
    d.watch_username = cx.observe(d.username, redraw);
    d.watch_password = cx.observe(d.password, redraw);
  });
  return dialog;
}

// Drops the error of an earlier attempt but leaves the inputs and the busy flag alone, so a dialog
// reopened during an import still shows it as running.
void open_mangadex_import(MangaDexImport& dialog, fw::Context<MangaDexImport>& cx) {
  dialog.error.reset();
  dialog.open.set(true, cx.app());
  cx.notify();
}

// Only hides the dialog. An import under way isn't cancelled, and its result is still delivered.
void close_mangadex_import(MangaDexImport& dialog, fw::App& app) { dialog.open.set(false, app); }

// A field holding nothing but white space counts as empty.
bool credentials_complete(const MangaDexImport& dialog, fw::App& app) {
  for (const auto* input :
       {&dialog.client_id, &dialog.client_secret, &dialog.username, &dialog.password}) {
    if (text::trim_white_space(*input->read(app).text).empty()) return false;
  }
  return true;
}

void open_mangadex_settings(fw::App& app) {
  static_cast<void>(vorl::router::open_external_url(kMangaDexSettingsUrl, app));
}

// Both the button and the Enter key lead here, and Enter isn't stopped by the button's disabled
// state, so the busy and completeness checks are repeated before anything is read.
void start_mangadex_import(MangaDexImport& dialog, fw::Context<MangaDexImport>& cx) {
  fw::App& app = cx.app();
  if (dialog.busy || !credentials_complete(dialog, app)) return;
  // The values are matched to the struct by position: username, password, client id, client
  // secret. This differs from the order of the form, so keep it in step with the struct's
  // declaration.
  mangadex::Credentials credentials{widgets::read_input_text(dialog.username, app),
                                    widgets::read_input_text(dialog.password, app),
                                    widgets::read_input_text(dialog.client_id, app),
                                    widgets::read_input_text(dialog.client_secret, app)};
  // The two secrets are cleared as soon as they have been read, before the network check, so they
  // leave the form on failure too. Another attempt needs them typed again, while the client id and
  // username remain.
  c::clear_input_state(dialog.client_secret, app);
  c::clear_input_state(dialog.password, app);
  const start::Services services = start::app_services(app);
  if (!services.network) {
    dialog.error = services.network.error();
    cx.notify();
    return;
  }
  // The setting is read once, without tracking, and travels with the task; changing it during the
  // import has no effect on that run.
  const bool adult = ui::settings::persisted_adult_content(app).get_untracked(app);
  // Set before the task is spawned, so that finish_mangadex_import is always the later of the two
  // to write the flag.
  dialog.busy = true;
  dialog.error.reset();
  cx.notify();
  auto fetch = data::await_on_io(
      fetch_follows_job((*services.network)->mangadex, std::move(credentials)));
  // Nothing keeps the task's handle, so it is detached to run to its end by itself.
  app.foreground()
      .spawn(mangadex_import_task(std::move(fetch), services.storage, adult, cx.weak_entity(),
                                  app.to_async()))
      .detach();
}

// Ends a run that reached the task, and is the one place where busy is cleared. On failure the
// dialog stays open with the error; on success it closes and a toast carries the counts.
void finish_mangadex_import(MangaDexImport& dialog, const FollowsOutcome& outcome,
                            fw::Context<MangaDexImport>& cx) {
  dialog.busy = false;
  if (!outcome) {
    dialog.error = outcome.error();
    cx.notify();
    return;
  }
  // The rows were written outside the views' queries, so these are invalidated to make the new
  // series appear.
  data::invalidate_db_queries(cx.app());
  dialog.open.set(false, cx.app());
  auto toast = c::toast_with_description_owned(
      c::toast_titled_owned("", "MangaDex follows imported"), follows_import_description(*outcome));
  toast.icon = "i-lucide-library-big";
  toast.color = vorl::theme::ColorRole::Success;
  c::add_toast(std::move(toast), cx.app());
  cx.notify();
}

fw::AnyElement MangaDexImport::render(fw::Window& window, fw::Context<MangaDexImport>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const fw::WeakEntity<MangaDexImport> weak = cx.weak_entity();
  // Turns an element callback, which receives only the app, into an update of this dialog. Going
  // through the weak handle keeps the stored callbacks from owning the dialog that renders them.
  auto on_dialog = [weak](fw::App& a, auto action) {
    static_cast<void>(weak.update(a, [&](MangaDexImport& d, fw::Context<MangaDexImport>& own) {
      action(d, own);
    }));
  };

  c::Modal modal(fw::ElementId("mangadex-import"));
  modal.title = "Import MangaDex follows";
  modal.description = "Followed series go into your library, with their MangaDex status.";
  modal.width = 460;
  // Binds the modal to the same signal that the open, close and finish functions set.
  modal.open_model = c::signal_value_callbacks(open);

  auto clients = c::button_on_click(
      c::new_button(fw::ElementId("mangadex-clients"), "Open MangaDex settings")
          .with_variant(vorl::theme::ColorVariant::Link)
          .with_color(vorl::theme::ColorRole::Primary)
          .with_trailing_icon("i-lucide-arrow-up-right"),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { open_mangadex_settings(a); });
  auto small = [](fw::Div d) {
    return std::move(d)
        .text_size(fw::rems(0.875f))
        .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f});
  };
  auto body = fw::div().flex().flex_col().gap(fw::rems(1.0f));
  body.child(small(fw::div().flex().flex_col().items_start().gap(fw::rems(0.25f)))
                 .child(fw::div().child(fw::AnyElement(fw::text(
                     "MangaDex lets apps you run yourself sign in with a personal API client. "
                     "Make one under API Clients in your MangaDex settings; once it's approved, "
                     "enter its id and secret with your account."))))
                 .child(std::move(clients).render(window, app)));
  if (error) {
    body.child(c::Alert(fw::ElementId("mangadex-import-error"), "Couldn't import")
                   .with_description(*error)
                   .with_icon("i-lucide-circle-alert")
                   .with_color(vorl::theme::ColorRole::Error)
                   .with_variant(c::AlertVariant::Subtle)
                   .render(window, app));
  }
  body.child(
      fw::div()
          .flex()
          .flex_col()
          .gap(fw::rems(0.75f))
          .on_key_down([on_dialog](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
            // The fields submit on Enter alone, as a form does.
            if (event.keystroke.key != "enter" || event.keystroke.modifiers != fw::Modifiers{}) {
              return;
            }
            on_dialog(a, [](MangaDexImport& d, fw::Context<MangaDexImport>& own) {
              start_mangadex_import(d, own);
            });
            // Plain Enter is consumed even when the start call returned early, for instance with a
            // blank field, so no outer handler sees it.
            w.stop_propagation();
          })
          .child(credential_field("Client ID", "mangadex-client-id", client_id, false, window, app))
          .child(credential_field("Client secret", "mangadex-client-secret", client_secret, true,
                                  window, app))
          .child(credential_field("Username", "mangadex-username", username, false, window, app))
          .child(credential_field("Password", "mangadex-password", password, true, window, app)));
  body.child(fw::div()
                 .flex()
                 .items_center()
                 .gap(fw::rems(0.375f))
                 .text_size(fw::rems(0.75f))
                 .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.0f})
                 .text_color(theme.text_muted)
                 .child(c::Icon("i-lucide-shield-check").size(14).render(window, app))
                 .child(fw::AnyElement(fw::text(
                     "Used for this import only: nothing is saved, and the password is cleared."))));
  modal.body.push_back(fw::AnyElement(std::move(body)));

  // Stays enabled during an import, since closing the dialog doesn't disturb the running task.
  auto cancel = c::button_on_click(
      c::new_button(fw::ElementId("mangadex-import-cancel"), "Cancel")
          .with_variant(vorl::theme::ColorVariant::Ghost)
          .with_color(vorl::theme::ColorRole::Neutral),
      [on_dialog](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        on_dialog(a, [](MangaDexImport& d, fw::Context<MangaDexImport>& own) {
          close_mangadex_import(d, own.app());
        });
      });
  // While busy the button shows its loading state and can't be clicked. After a failed run it
  // remains disabled until both cleared secrets are filled in again.
  auto go = c::button_on_click(
      c::new_button(fw::ElementId("mangadex-import-go"), "Import follows")
          .with_variant(vorl::theme::ColorVariant::Solid)
          .with_color(vorl::theme::ColorRole::Primary)
          .with_leading_icon("i-lucide-download")
          .with_loading(busy)
          .with_disabled(busy || !credentials_complete(*this, app)),
      [on_dialog](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        on_dialog(a, [](MangaDexImport& d, fw::Context<MangaDexImport>& own) {
          start_mangadex_import(d, own);
        });
      });
  modal.footer = fw::AnyElement(fw::div()
                                    .flex()
                                    .flex_row()
                                    .justify_end()
                                    .gap(fw::rems(0.5f))
                                    .w_full()
                                    .child(std::move(cancel).render(window, app))
                                    .child(std::move(go).render(window, app)));
  return std::move(modal).render(window, app);
}

}  // namespace velpra::ui::import
