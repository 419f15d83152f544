#pragma once
// Test helpers of the dashboard shell: a component that records the context it renders with, and
// a storage that counts its writes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/storage.h"

namespace vorl::components::dashboard_testing {

// Renders an empty box and hands the context it sees to `seen`.
struct ContextProbe {
  std::function<void(const DashboardContext&)> seen;
  fw::AnyElement render(fw::Window& window, fw::App& app) && {
    seen(current_dashboard_context(window, app));
    return fw::AnyElement(fw::div());
  }
};

// A memory storage that records every write.
class CountingStorage final : public DashboardStorage {
 public:
  std::optional<DashboardStoredSize> get(std::string_view key) override { return inner.get(key); }
  void set(std::string_view key, float size, bool collapsed) override {
    writes.emplace_back(std::string(key), DashboardStoredSize{size, collapsed});
    inner.set(key, size, collapsed);
  }
  MemoryDashboardStorage inner;
  std::vector<std::pair<std::string, DashboardStoredSize>> writes;
};

}  // namespace vorl::components::dashboard_testing
