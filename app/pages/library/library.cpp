#include "app/pages/library/library.h"

#include <utility>

#include "app/pages/placeholder.h"

namespace velpra::ui::pages::library {

fw::AnyElement Library::render(fw::Window& window, fw::Context<Library>& cx) {
  return PlaceholderPage{"Library"}.render(window, cx.app());
}

fw::Entity<Library> new_library_page(const RouteContext& route, fw::App& app) {
  using vorl::use::Signal;
  auto slot = app.reserve_entity<Library>();
  auto library =
      vorl::query::QueryObserver<data::LibraryKey, std::vector<records::LibraryEntry>>::observe(
          data::library_query(app), app);
  auto shelves = vorl::query::QueryObserver<data::ShelvesKey, records::Shelves>::observe(
      data::shelves_query(app), app);
  auto rhythms = vorl::query::QueryObserver<data::RhythmsKey, records::Rhythms>::observe(
      data::rhythms_query(app), app);
  auto duplicates = vorl::query::QueryObserver<data::DuplicatesKey, records::Duplicates>::observe(
      data::duplicates_query(app), app);
  auto dismiss = data::dismiss_duplicates_mutation(app);
  auto shelf_writes = data::shelf_change_mutation(app);
  auto [add_entry, remove_entry] = data::new_library_entry_mutations(app);
  Signal<std::uint64_t> counter(0, app);
  auto filter_input = vorl::components::new_input_state(app, kFilterPlaceholder);
  Signal<std::string> view_text(std::string(), app);
  auto view_flag = vorl::use::create_bool_signal(false, app);
  Signal<std::vector<records::SeriesRef>> view_series({}, app);
  auto bulk = data::bulk_change_mutation(app);
  auto list = create_page_signal(app);
  return app.insert_entity(
      std::move(slot),
      Library{std::move(library), std::move(shelves), std::move(rhythms), std::move(duplicates),
              std::move(dismiss), std::move(shelf_writes), std::move(add_entry),
              std::move(remove_entry), std::move(counter), std::move(filter_input),
              std::move(view_text), std::move(view_flag), std::move(view_series), std::move(bulk),
              std::move(list), route.router});
}

fw::AnyView library_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_library_page(route, app));
}

}  // namespace velpra::ui::pages::library
