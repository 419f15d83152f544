#include "app/pages/downloads/downloads.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/pages/testing/routed_page_fixture.h"
#include "app/services/download_queue_state.h"
#include "src/storage/downloads.h"

namespace velpra::ui::pages::downloads {
namespace {

using namespace std::chrono_literals;
using PageFixture = ui::testing::RoutedPageFixture;
using services::ChapterKey;
using services::DownloadQueueState;

TEST(DownloadQueueBusy, AChapterDownloadingOrWaitingMakesTheQueueBusy) {
  const ChapterKey chapter{"md", "m", "c"};
  struct Case {
    const char* what;
    DownloadQueueState state;
    bool busy;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"one downloading", {{}, chapter}, true},
      {"downloading and waiting", {{chapter, chapter, chapter}, chapter}, true},
      {"only waiting", {{chapter}, std::nullopt}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(services::download_queue_busy(c.state), c.busy) << c.what;
}

class DownloadsTest : public ::testing::Test {
 protected:
  void save(std::string_view chapter) {
    records::DownloadRecord record;
    record.source_id = records::SourceId{"md"};
    record.manga_id = records::MangaId{"m"};
    record.chapter_id = records::ChapterId{std::string(chapter)};
    ASSERT_TRUE(storage::save_download_record(*f.db, record));
  }
  std::size_t shown(const fw::Entity<Downloads>& page) {
    auto list = page.read(f.t.app()).downloads->peek_data(f.t.app());
    return list ? list->size() : 0;
  }
  void wait(fw::Duration d) {
    f.t.advance_clock(d);
    f.settle();
  }
  fw::Entity<Downloads> open() {
    auto page = f.t.update([&](fw::App& app) { return new_downloads_page(f.route(), app); });
    f.settle();
    return page;
  }

  PageFixture f;
};

TEST_F(DownloadsTest, ABusyQueueRefetchesEvery750MsAndItsEndStopsItOnThePage) {
  // The download queue as a stand-in: only its published state.
  auto queue = f.t.update([](fw::App& app) {
    return vorl::use::Signal<DownloadQueueState>(
        DownloadQueueState{{}, ChapterKey{"md", "m", "c1"}}, app);
  });
  f.t.update([&](fw::App& app) { services::set_download_queue_state_signal(app, queue); });
  auto page = open();
  EXPECT_TRUE(page.read(f.t.app()).busy.get_untracked(f.t.app()));
  EXPECT_EQ(page.read(f.t.app()).counter.get_untracked(f.t.app()), 0u);
  EXPECT_EQ(shown(page), 0u);

  save("c1");
  wait(700ms);
  EXPECT_EQ(shown(page), 0u);
  wait(60ms);
  EXPECT_EQ(shown(page), 1u);

  f.t.update([&](fw::App& app) { queue.set(DownloadQueueState{}, app); });
  f.settle();
  save("c2");
  wait(5s);
  EXPECT_EQ(shown(page), 1u) << "idle: no more polling";

  f.t.update([&](fw::App& app) {
    queue.set(DownloadQueueState{{ChapterKey{"md", "m", "c3"}}, std::nullopt}, app);
  });
  f.settle();
  wait(760ms);
  EXPECT_EQ(shown(page), 2u) << "a waiting chapter starts it again";
}

TEST_F(DownloadsTest, WithoutAQueueThePageNeverPolls) {
  auto page = open();
  EXPECT_FALSE(page.read(f.t.app()).busy.get_untracked(f.t.app()));
  save("c1");
  wait(5s);
  EXPECT_EQ(shown(page), 0u);
}

}  // namespace
}  // namespace velpra::ui::pages::downloads
