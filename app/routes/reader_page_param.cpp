/*
 * Turns an optional page number into JSON, keeping page 0 distinct from none.
 */
#include "app/routes/reader_page_param.h"

namespace velpra::ui {

json::Value reader_page_value(std::optional<std::uint32_t> page) {
  if (!page) return json::Value(nullptr);
  return json::Value(static_cast<std::uint64_t>(*page));
}

}  // namespace velpra::ui
