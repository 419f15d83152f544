#include "framework/app/test_app.h"

namespace fw {

TestApp::TestApp() : TestApp(std::make_shared<platform::TestDispatcher>()) {}

TestApp::TestApp(std::shared_ptr<platform::TestDispatcher> dispatcher)
    : platform_(std::make_shared<platform::TestPlatform>(std::move(dispatcher))),
      app_(App::create(platform_)) {}

TestApp::~TestApp() {
  quit();
  // On the test platform background tasks run on this thread too, so their frames can go here.
  app_->background().raw()->close();
  dispatcher().drop_pending();
}

void TestApp::quit() { app_->shutdown(); }

}  // namespace fw
