/*
 * Keeps the shared window system in an app global of a private type and hands out a borrowed
 * pointer, null until one is set.
 */
#include "ui-library/use/window_system.h"

#include "framework/app/app.h"

namespace vorl::use {
namespace {

struct InstalledWindowSystem {
  std::shared_ptr<WindowSystem> system;
};

}  // namespace

void set_window_system(fw::App& app, std::shared_ptr<WindowSystem> system) {
  app.set_global(InstalledWindowSystem{std::move(system)});
}

WindowSystem* window_system(fw::App& app) {
  auto* installed = app.try_global<InstalledWindowSystem>();
  return installed != nullptr ? installed->system.get() : nullptr;
}

}  // namespace vorl::use
