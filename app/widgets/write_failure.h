#pragma once
// How the library and series pages say that a database write (or another thing the user asked
// for, such as showing a folder) failed: one toast in the error colour whose title names what
// failed ("Couldn't change the shelves") and whose description is the error's text. Successes are announced by the callers, after the write. UI thread.

#include <string>
#include <string_view>
#include <utility>

#include "app/data/library_writes.h"
#include "framework/app/app.h"

namespace velpra::ui::widgets {

inline constexpr std::string_view kWriteFailureIcon = "i-lucide-circle-alert";

// Shows the failure toast.
void show_write_failure(std::string_view title, std::string error, fw::App& app);

// A mutation's failure callback that shows the failure toast under `title`.
template <class V>
data::WriteErrorFn<V> write_failure_toast(std::string title) {
  return [title = std::move(title)](const std::string& error, const V&, fw::App& app) {
    show_write_failure(title, error, app);
  };
}

}  // namespace velpra::ui::widgets
