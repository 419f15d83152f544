#include "app/notify/content_links.h"

#include <cctype>

#include "ui-library/components/markdown/view.h"
#include "ui-library/router/deep_links.h"

namespace velpra::ui::notify {

bool is_app_link(std::string_view url) {
  constexpr std::string_view kScheme = "velpra:";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

void open_content_link(const std::string& url, fw::Window& window, fw::App& app) {
  if (is_app_link(url)) {
    // The window's router decides what the link names; one that names no page opens nothing.
    vorl::router::deliver_deep_link(url, app);
    return;
  }
  vorl::components::open_markdown_link(url, window, app);
}

}  // namespace velpra::ui::notify
