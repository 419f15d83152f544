#pragma once
// The world a page's route handler runs in, for the pages' tests: the app's services over an
// in-memory library and a scratch data folder whose network side could not start, the settings
// store in that folder, and a window router on the virtual clock whose every path is one plain
// page (the query kept whole).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/writes.h"
#include "app/routes/route_handler.h"
#include "framework/app/test_app.h"
#include "src/storage/database.h"
#include "ui-library/router/router.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::pages::testing {

inline constexpr std::string_view kNoNetworkText = "Could not start networking: not in this test";

class PageFixture {
 public:
  PageFixture();
  ~PageFixture();
  PageFixture(const PageFixture&) = delete;
  PageFixture& operator=(const PageFixture&) = delete;

  // What a handler is given by the route table.
  RouteContext route() const { return RouteContext{router, {}}; }
  // Goes to `href` ("/explore?q=a") and lets the app settle.
  void navigate(std::string_view href);
  // Lets every queued task, fetch and write finish.
  void settle() { t.run_until_parked(); }
  // Installs both sync services; each notes its name in `told` when told of a local change.
  void record_sync(std::vector<std::string>& told);

  vorl::testing::ScratchFolder data;
  fw::TestApp t;
  std::shared_ptr<storage::LibraryDatabase> db;
  std::shared_ptr<vorl::router::RouterState> router;
};

}  // namespace velpra::ui::pages::testing
