#include "framework/app/application.h"

namespace fw {

int run_application(const std::shared_ptr<platform::Platform>& platform,
                    std::move_only_function<void(App&)> on_launch) {
  auto app = App::create(platform);
  std::weak_ptr<App> weak = app;
  platform->dispatcher()->post_foreground([weak, on_launch = std::move(on_launch)]() mutable {
    if (auto app = weak.lock()) app->update([&](App& cx) { on_launch(cx); });
  });
  platform->run();
  app->shutdown();
  app.reset();
  return 0;
}

}  // namespace fw
