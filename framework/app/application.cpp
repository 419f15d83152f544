#include "framework/app/application.h"

#include <malloc.h>

namespace fw {

void apply_allocator_settings() {
  // Pixel buffers of a megabyte or more get pages of their own, so freeing a picture gives its
  // memory back to the system rather than leaving holes in the heap.
  [[maybe_unused]] static const int mmap_threshold_set = ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

int run_application(const std::shared_ptr<platform::Platform>& platform,
                    std::move_only_function<void(App&)> on_launch) {
  apply_allocator_settings();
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
