/*
 * Copies the title and moves the error into a toast that owns both texts, so the caller's title
 * need not outlive the call.
 */
#include "app/widgets/write_failure.h"

#include "ui-library/components/toasts/store.h"

namespace velpra::ui::widgets {

void show_write_failure(std::string_view title, std::string error, fw::App& app) {
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned("", std::string(title)), std::move(error));
  toast.color = vorl::theme::ColorRole::Error;
  toast.icon = std::string(kWriteFailureIcon);
  vorl::components::add_toast(std::move(toast), app);
}

}  // namespace velpra::ui::widgets
