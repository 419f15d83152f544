#pragma once
// What the reader's tests share (header only): a series of four chapters ("c1" twice) whose pages
// are web addresses, page loads the test answers itself, a recording sync listener, and a reader
// opened at a location over the test app's services and database, rendered as the view would.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/writes.h"
#include "app/pages/testing/page_fixture.h"
#include "app/reader/loads.h"
#include "app/routes/route_table.h"
#include "framework/async/channel.h"

namespace velpra::ui::testing {

using namespace std::chrono_literals;
using reader::DecodedPage;
using reader::PageList;
using reader::PageLoader;
using reader::PageLoadOptions;
using reader::PageLoadResult;
using reader::PageRequest;
using reader::Reader;

inline records::Page web_page(const std::string& address) {
  return records::Page{.url = *url::parse(address), .description = std::nullopt};
}

// A chapter whose groups each list `count` remote pages.
inline records::Chapter chapter_of(std::string id, std::string number,
                            std::vector<std::pair<std::string, std::uint32_t>> groups) {
  records::Chapter chapter;
  chapter.id = records::ChapterId{id};
  chapter.number = std::move(number);
  for (const auto& [name, count] : groups) {
    records::GroupPages::Direct pages;
    for (std::uint32_t i = 0; i < count; ++i) {
      pages.push_back(web_page("https://img.example/" + id + "/" + name + "/p" +
                               std::to_string(i) + ".jpg"));
    }
    chapter.groups.emplace(name, std::move(pages));
  }
  return chapter;
}

// Page loads the test finishes itself; each load waits for its answer.
struct HeldLoads {
  struct Held {
    std::uint32_t index = 0;
    PageLoadOptions options;
    std::shared_ptr<fw::OneshotSender<PageLoadResult>> answer;
  };
  std::vector<Held> held;
  std::vector<std::uint32_t> started;

  static fw::Task<PageLoadResult> wait_for(fw::OneshotReceiver<PageLoadResult> answer) {
    auto got = co_await std::move(answer);
    if (!got) co_return std::unexpected(std::string("cancelled"));
    co_return std::move(*got);
  }

  PageLoader loader() {
    return [this](PageRequest request, PageLoadOptions options, fw::AsyncApp) {
      auto [sender, receiver] = fw::oneshot<PageLoadResult>();
      started.push_back(request.index);
      held.push_back({request.index, options,
                      std::make_shared<fw::OneshotSender<PageLoadResult>>(std::move(sender))});
      return wait_for(std::move(receiver));
    };
  }

  // The loads still running (a cancelled one's answer has nobody to go to).
  std::vector<Held> live() const {
    std::vector<Held> out;
    for (const Held& h : held) {
      if (!h.answer->is_closed()) out.push_back(h);
    }
    return out;
  }

  // Answers the running load of `index`.
  void answer(std::uint32_t index, PageLoadResult result) {
    const auto found = std::find_if(held.begin(), held.end(), [&](const Held& h) {
      return h.index == index && !h.answer->is_closed();
    });
    ASSERT_NE(found, held.end()) << "no load of page " << index;
    found->answer->send(std::move(result));
    held.erase(found);
  }
};

inline DecodedPage decoded(float w, float h) {
  DecodedPage page;
  page.file = "/pages/p.png";
  page.size = {w, h};
  return page;
}

struct RecordingSync final : data::LocalChangeListener {
  int notices = 0;
  void local_data_changed(fw::App&) override { ++notices; }
};

class OpenReaderFixture {
 public:
  OpenReaderFixture() : OpenReaderFixture({800, 600}, nullptr) {}
  // The test window at `size`, measuring its text with `text` (none: the fixed-advance measurer).
  OpenReaderFixture(fw::Size size, std::shared_ptr<fw::TextMeasurer> text)
      : f(size, std::move(text)) {
    series.manifest.manga.id = records::MangaId{"m1"};
    series.manifest.manga.title = "Vinland Saga";
    series.manifest.manga.attribution.source = records::SourceId{"mangadex"};
    series.manifest.chapters = {chapter_of("c1", "1", {{"G", 20}}),
                                chapter_of("c2", "2", {{"G", 6}, {"H", 3}}),
                                chapter_of("c3", "3", {{"G", 5}}),
                                chapter_of("c1", "1 again", {{"G", 2}})};
    f.t.update([&](fw::App& app) { data::set_sync_listener(app, data::SyncService::Cubari, sync); });
  }

  fw::Entity<Reader> open_at(std::string_view location) {
    router = f.router_at(location, "Reader");
    auto options = std::make_shared<
        vorl::query::QueryOptions<data::SeriesKey, records::Series, std::string>>();
    options->fetch_background = [this](std::shared_ptr<const data::SeriesKey>,
                                       vorl::query::FetcherContext) {
      return fw::Task<std::expected<records::Series, std::string>>::ready(series);
    };
    vorl::query::QueryHandle<data::SeriesKey, records::Series, std::string> handle{
        data::SeriesKey{"mangadex", "m1"}, options};
    auto loaded =
        f.t.update([&](fw::App& app) { return std::make_shared<SeriesDataHandle>(handle, app); });
    RouteContext route{router, {.context = nullptr, .data = loaded, .chain_id = 0}};
    auto reader =
        f.t.update([&](fw::App& app) { return reader::create_reader(route, f.win.window(), app); });
    f.t.update([&](fw::App& app) {
      reader.update(app, [&](Reader& r, fw::Context<Reader>&) { r.page_loader = loads.loader(); });
    });
    render(reader);
    return reader;
  }

  // What the view does at every render, until the queries and the database have answered.
  // Answers posted from other threads (a page list read over the network stack) are taken as
  // they come. The bound only ends the wait for one that waits on the virtual clock, which the
  // test moves itself afterwards.
  void render(const fw::Entity<Reader>& reader) {
    f.t.run_until(
        [&] {
          return f.t.update([&](fw::App& app) {
            return reader.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
              reader::open_chapter(r, cx);
              reader::preload_next_chapter_pages(r, cx);
              return r.missing_chapter.has_value() || (r.open && r.open->page_list);
            });
          });
        },
        1s);
    f.t.run_until_parked();
  }

  void navigate(std::string_view location) {
    f.t.update([&](fw::App& app) {
      router->navigate(vorl::router::parse_path_location(location),
                       vorl::router::HistoryMode::push(), app);
    });
  }

  template <class F>
  auto with(const fw::Entity<Reader>& reader, F&& body) {
    return f.t.update([&](fw::App& app) {
      return reader.update(app, [&](Reader& r, fw::Context<Reader>& cx) { return body(r, cx); });
    });
  }

  static PageList& pages(Reader& r) { return *r.open->page_list; }

  PageFixture f;
  records::Series series;
  std::shared_ptr<vorl::router::RouterState> router;
  HeldLoads loads;
  std::shared_ptr<RecordingSync> sync = std::make_shared<RecordingSync>();
};

}  // namespace velpra::ui::testing
