/*
 * Stores the record as a global of the app, looked up by type alone.
 */
#include "app/start/library_stand_in.h"

#include <utility>

#include "framework/app/app.h"

namespace velpra::ui::start {

void set_library_stand_in(fw::App& app, LibraryStandIn stand_in) {
  app.set_global(std::move(stand_in));
}

// Callers borrow this pointer, since the app holds the record.
const LibraryStandIn* library_stand_in(fw::App& app) { return app.try_global<LibraryStandIn>(); }

}  // namespace velpra::ui::start
