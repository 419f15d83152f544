/*
 * Keeps the revealer as a global of the app and hands paths to it.
 */
#include "framework/platform/path_reveal.h"

#include "framework/app/app.h"

namespace fw {
namespace {

struct InstalledRevealer {
  PathRevealer reveal;
};

}  // namespace

void set_path_revealer(App& app, PathRevealer reveal) {
  app.set_global(InstalledRevealer{std::move(reveal)});
}

bool reveal_path(const std::filesystem::path& path, App& app) {
  const auto* installed = app.try_global<InstalledRevealer>();
  // An empty function counts as none installed; calling it would throw.
  return installed != nullptr && installed->reveal && installed->reveal(path);
}

}  // namespace fw
