/*
 * Keeps the bell as a global of the app, wrapped in a type private to this code.
 */
#include "framework/platform/bell.h"

#include "framework/app/app.h"

namespace fw {
namespace {

struct InstalledBell {
  std::shared_ptr<platform::Bell> bell;
};

}  // namespace

void set_bell(App& app, std::shared_ptr<platform::Bell> bell) {
  app.set_global(InstalledBell{std::move(bell)});
}

void beep(App& app) {
  // An installed bell may itself be null, which is silent too.
  if (auto* installed = app.try_global<InstalledBell>(); installed && installed->bell) {
    installed->bell->ring();
  }
}

}  // namespace fw
