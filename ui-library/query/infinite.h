#pragma once
// Infinite queries: a growing list of pages under one key, built on an ordinary entry. The paged
// logic is a foreground fetcher installed into the query's options: a first load fetches the first
// page; a `Next` (or `Previous`) request fetches one page after the last (before the first); any
// other fetch refetches every held page in order from the first page's parameter, stopping where a
// page no longer names a next one. Pages are fetched one at a time on the background executor;
// a failing page fails the whole fetch and the entry keeps its previous pages.

#include <fmt/format.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/task.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/options.h"

namespace vorl::query {

// Pages oldest (first) to newest (last), each with the parameter it was fetched with.
template <class P, class R>
struct InfiniteData {
  std::vector<std::shared_ptr<const P>> pages;
  std::vector<R> page_params;

  friend bool operator==(const InfiniteData& a, const InfiniteData& b) requires
      std::equality_comparable<P> && std::equality_comparable<R> {
    if (a.page_params != b.page_params || a.pages.size() != b.pages.size()) return false;
    for (std::size_t i = 0; i < a.pages.size(); ++i) {
      if (!(*a.pages[i] == *b.pages[i])) return false;
    }
    return true;
  }
};

template <QueryKey K, class P, class R, class E = std::string>
struct InfiniteQueryOptions {
  using Data = InfiniteData<P, R>;

  std::optional<std::size_t> max_pages;  // none: unlimited
  K key;
  std::shared_ptr<const QueryOptions<K, Data, E>> query =
      std::make_shared<QueryOptions<K, Data, E>>();
  // (key, parameter, context) -> one page; its task runs on the background executor.
  std::function<fw::Task<std::expected<P, E>>(std::shared_ptr<const K>, R, FetcherContext)>
      fetch_page;
  std::function<R(const K&)> initial_page_param;
  // (last page, its parameter, all data) -> the next page's parameter; none: no next page.
  std::function<std::optional<R>(const P&, const R&, const Data&)> next_page_param;
  // (first page, its parameter, all data) -> the previous page's parameter; none: no such page.
  std::function<std::optional<R>(const P&, const R&, const Data&)> previous_page_param;
};

// Writes the paged fetcher (as the only fetcher) and the page test into a copy of the query's
// options when `fetch_page` and `initial_page_param` are both set; otherwise changes nothing. Run
// it after every change of the builder.
template <QueryKey K, class P, class R, class E>
void install_paged_fetcher(InfiniteQueryOptions<K, P, R, E>& options);

// Whether a fetch in `direction` would fetch something.
template <class P, class R>
bool has_page(
    const InfiniteData<P, R>& data, PageDirection direction,
    const std::function<std::optional<R>(const P&, const R&, const InfiniteData<P, R>&)>& next,
    const std::function<std::optional<R>(const P&, const R&, const InfiniteData<P, R>&)>& previous);

// A tracked read: false without data or without a paged fetcher; else whether a next page exists.
template <QueryKey K, class P, class R, class E>
bool has_next_page(const QueryEntry<K, InfiniteData<P, R>, E>& entry, fw::App& app) {
  auto data = entry.state().with(app, [](const auto& s) { return s.data; });
  const auto& options = entry.options();
  if (!data || !options->has_page) return false;
  return options->has_page(*data, PageDirection::Next);
}

// ---------------------------------------------------------------------------------------------
// Implementation.

template <class P, class R>
bool has_page(
    const InfiniteData<P, R>& data, PageDirection direction,
    const std::function<std::optional<R>(const P&, const R&, const InfiniteData<P, R>&)>& next,
    const std::function<std::optional<R>(const P&, const R&, const InfiniteData<P, R>&)>&
        previous) {
  if (direction == PageDirection::Refetch) return true;
  if (data.pages.empty() || data.page_params.empty()) return false;
  if (direction == PageDirection::Next) {
    return next && next(*data.pages.back(), data.page_params.back(), data).has_value();
  }
  return previous && previous(*data.pages.front(), data.page_params.front(), data).has_value();
}

namespace detail {

template <QueryKey K, class P, class R, class E>
struct PagedFetcher {
  using Data = InfiniteData<P, R>;
  using ParamFn = std::function<std::optional<R>(const P&, const R&, const Data&)>;

  std::optional<std::size_t> max_pages;
  std::function<fw::Task<std::expected<P, E>>(std::shared_ptr<const K>, R, FetcherContext)>
      fetch_page;
  std::function<R(const K&)> initial_page_param;
  ParamFn next_page_param;
  ParamFn previous_page_param;

  // Calls `fetch_page` here and runs its task on the background executor.
  static fw::Task<std::expected<P, E>> fetch_page_on_background(
      std::shared_ptr<const PagedFetcher> self, std::shared_ptr<const K> key, R param,
      FetcherContext context, const fw::BackgroundExecutor& background) {
    auto call = self->fetch_page(std::move(key), std::move(param), std::move(context));
    return background.spawn(await_holding(std::move(self), std::move(call)));
  }

  static fw::Task<std::expected<Data, E>> fetch_pages(std::shared_ptr<const PagedFetcher> self,
                                                      std::shared_ptr<const K> key,
                                                      FetcherContext context,
                                                      std::shared_ptr<const Data> data,
                                                      PageDirection direction, fw::AsyncApp app) {
    auto fetch_one = [&](R param) {
      return fetch_page_on_background(self, key, std::move(param), context, app.background());
    };
    if (!data) {
      R param = self->initial_page_param(*key);
      auto page = co_await fetch_one(param);
      if (!page) co_return std::unexpected(std::move(page.error()));
      Data out;
      out.pages.push_back(std::make_shared<const P>(std::move(*page)));
      out.page_params.push_back(std::move(param));
      co_return out;
    }
    if (direction == PageDirection::Next || direction == PageDirection::Previous) {
      const bool next = direction == PageDirection::Next;
      const ParamFn& fn = next ? self->next_page_param : self->previous_page_param;
      if (!fn || data->pages.empty() || data->page_params.empty()) co_return *data;
      auto param = next ? fn(*data->pages.back(), data->page_params.back(), *data)
                        : fn(*data->pages.front(), data->page_params.front(), *data);
      if (!param) co_return *data;
      auto page = co_await fetch_one(*param);
      if (!page) co_return std::unexpected(std::move(page.error()));
      Data out = *data;
      auto shared = std::make_shared<const P>(std::move(*page));
      if (next) {
        out.pages.push_back(std::move(shared));
        out.page_params.push_back(std::move(*param));
        if (self->max_pages && out.pages.size() > *self->max_pages) {
          const auto drop = static_cast<std::ptrdiff_t>(out.pages.size() - *self->max_pages);
          out.pages.erase(out.pages.begin(), out.pages.begin() + drop);
          out.page_params.erase(out.page_params.begin(), out.page_params.begin() + drop);
        }
      } else {
        out.pages.insert(out.pages.begin(), std::move(shared));
        out.page_params.insert(out.page_params.begin(), std::move(*param));
        if (self->max_pages && out.pages.size() >= *self->max_pages) {
          out.pages.resize(*self->max_pages);
          out.page_params.resize(*self->max_pages);
        }
      }
      co_return out;
    }
    const std::size_t held = std::max<std::size_t>(data->pages.size(), 1);
    R param =
        data->page_params.empty() ? self->initial_page_param(*key) : data->page_params.front();
    Data out;
    for (std::size_t i = 0; i < held; ++i) {
      auto page = co_await fetch_one(param);
      if (!page) co_return std::unexpected(std::move(page.error()));
      out.pages.push_back(std::make_shared<const P>(std::move(*page)));
      out.page_params.push_back(param);
      if (i + 1 == held || !self->next_page_param) break;
      auto following = self->next_page_param(*out.pages.back(), out.page_params.back(), out);
      if (!following) break;
      param = std::move(*following);
    }
    co_return out;
  }
};

}  // namespace detail

template <QueryKey K, class P, class R, class E>
void install_paged_fetcher(InfiniteQueryOptions<K, P, R, E>& options) {
  using Data = InfiniteData<P, R>;
  using Paged = detail::PagedFetcher<K, P, R, E>;
  if (!options.fetch_page || !options.initial_page_param) return;
  auto paged = std::make_shared<const Paged>(
      Paged{options.max_pages, options.fetch_page, options.initial_page_param,
            options.next_page_param, options.previous_page_param});
  auto query = std::make_shared<QueryOptions<K, Data, E>>(*options.query);
  query->fetch_foreground = [paged](std::shared_ptr<const K> key, FetcherContext context,
                                    std::shared_ptr<const Data> data, PageDirection direction,
                                    fw::AsyncApp app) {
    return Paged::fetch_pages(paged, std::move(key), std::move(context), std::move(data), direction,
                              std::move(app));
  };
  query->has_page = [paged](const Data& data, PageDirection direction) {
    return has_page<P, R>(data, direction, paged->next_page_param, paged->previous_page_param);
  };
  query->fetch_background = nullptr;
  query->fetch_stream = nullptr;
  options.query = std::move(query);
}

}  // namespace vorl::query

// Debug form: InfiniteData { pages: [...], page_params: [...] }.
template <class P, class R>
requires(fmt::is_formattable<P>::value&&
             fmt::is_formattable<R>::value) struct fmt::formatter<vorl::query::InfiniteData<P, R>> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const vorl::query::InfiniteData<P, R>& data, Context& ctx) const {
    auto out = fmt::format_to(ctx.out(), "InfiniteData {{ pages: [");
    for (std::size_t i = 0; i < data.pages.size(); ++i) {
      out = fmt::format_to(out, "{}{}", i == 0 ? "" : ", ", *data.pages[i]);
    }
    out = fmt::format_to(out, "], page_params: [");
    for (std::size_t i = 0; i < data.page_params.size(); ++i) {
      out = fmt::format_to(out, "{}{}", i == 0 ? "" : ", ", data.page_params[i]);
    }
    return fmt::format_to(out, "] }}");
  }
};
