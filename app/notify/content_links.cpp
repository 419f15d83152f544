#include "app/notify/content_links.h"

#include <cctype>

#include "ui-library/components/markdown/view.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/links.h"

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
    // The window root reads it as a link handed to the app; one that is no deep link opens nothing.
    vorl::use::publish(vorl::use::OpenedUrls{.urls = {url}}, app);
    return;
  }
  vorl::components::open_markdown_link(url, window, app);
}

}  // namespace velpra::ui::notify
