#include "app/pages/series_pending.h"

#include "app/pages/opening.h"

namespace velpra::ui::pages::series {

fw::AnyElement SeriesPending::render(fw::Window& window, fw::Context<SeriesPending>& cx) {
  return pending_status("series-pending", "Loading chapters\xE2\x80\xA6", window, cx.app());
}

fw::AnyView new_series_pending_page(fw::App& app) {
  return fw::AnyView(app.new_entity<SeriesPending>(SeriesPending{}));
}

}  // namespace velpra::ui::pages::series
