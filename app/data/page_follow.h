#pragma once
// The bodies with which pages keep their query observers in step with the signals they follow
// (header only). UI thread only.

#include <memory>
#include <optional>
#include <utility>

#include "app/data/observed_queries.h"
#include "app/data/queries.h"
#include "app/data/signal_follow.h"
#include "app/start/services.h"
#include "framework/app/app.h"
#include "ui-library/query/polling.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::data {

// Keeps `observer` on the search for the request `request` holds, now and after each change (no
// request: no search). The watch ends with its signal or the returned disposer.
inline vorl::use::EffectDisposer follow_search_input(
    const std::shared_ptr<SearchObserver>& observer,
    const vorl::use::Signal<std::optional<SearchKey>>& request, start::Services services,
    fw::App& app) {
  return follow_signal_with_query(
      observer, request,
      [services = std::move(services)](const std::optional<SearchKey>& now, fw::App&) {
        return search_observer_handle(now, services);
      },
      app,
      [](SearchObserver& o, std::optional<SearchObserver::Handle> handle, fw::App& a) {
        observe_search_query(o, std::move(handle), a);
      });
}

// The details query of the series `target` names (none: no query), fetched through `services`
// with the adult-content flag `adult`.
inline std::optional<SeriesObserver::Handle> build_series_query_handle(
    const std::optional<records::SeriesRef>& target, const start::Services& services, bool adult,
    fw::App& app) {
  if (!target) return std::nullopt;
  return series_details_query(target->first.text, target->second.text, services, adult, app);
}

// Keeps `observer` on the details of the series `target` holds (none: no query), fetched through
// `services` with the adult-content flag `adult`. The watch ends with its signal or the returned
// disposer.
inline vorl::use::EffectDisposer follow_move_target(
    const std::shared_ptr<SeriesObserver>& observer,
    const vorl::use::Signal<std::optional<records::SeriesRef>>& target, start::Services services,
    bool adult, fw::App& app) {
  return follow_signal_with_query(
      observer, target,
      [services = std::move(services), adult](const std::optional<records::SeriesRef>& now,
                                              fw::App& a) {
        return build_series_query_handle(now, services, adult, a);
      },
      app,
      [](SeriesObserver& o, std::optional<SeriesObserver::Handle> handle, fw::App& a) {
        observe_series_query(o, std::move(handle), a);
      });
}

// Points the downloads `observer` at `handle`; a handle whose options carry a refetch interval
// arms it.
using DownloadsObserver =
    vorl::query::QueryObserver<DownloadsKey, std::vector<records::DownloadRecord>>;
inline void observe_downloads_query(DownloadsObserver& observer,
                                    Query<DownloadsKey, std::vector<records::DownloadRecord>> handle,
                                    fw::App& app) {
  observer.set_query(std::move(handle), app);
}

// Binds `observer` to the downloads query, which refetches every 750 ms while `busy` holds and
// keeps its own options otherwise; the watch ends with the observer.
inline void follow_downloads_activity(const std::shared_ptr<DownloadsObserver>& observer,
                                      const vorl::use::Signal<bool>& busy, fw::App& app) {
  vorl::query::bind_polling_observer(
      observer, downloads_query(app), busy, kDownloadsPollInterval, app,
      [](DownloadsObserver& o, Query<DownloadsKey, std::vector<records::DownloadRecord>> handle,
         fw::App& a) { observe_downloads_query(o, std::move(handle), a); });
}

}  // namespace velpra::ui::data
