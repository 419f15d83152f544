/*
 * Decides whether a file name passes a request's type filters, and turns byte counts into short
 * size texts. Filter texts are split into lower-case items, which are then compared with the
 * name's extension or the MIME type derived from the name; the file itself is never opened. A
 * caller testing many names can split once and reuse the items.
 */
#include "ui-library/components/files/filters.h"

#include <fmt/format.h>

#include <cmath>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "ui-library/components/files/explorer/file_icons.h"
#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/files/preview.h"

namespace vorl::components {

std::vector<std::string> filter_items(std::span<const std::string> filters) {
  std::vector<std::string> items;
  for (const auto& text : filters) {
    std::string_view rest = text;
    while (true) {
      auto comma = rest.find(',');
      // Without a comma `substr` takes all that is left, so the last piece is added before the
      // loop ends.
      auto piece = velpra::text::trim_white_space(rest.substr(0, comma));
      if (!piece.empty()) items.push_back(velpra::text::ascii_lowercase(piece));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return items;
}

bool matches_filters(std::span<const std::string> filters, const std::filesystem::path& path) {
  const auto items = filter_items(filters);
  return matches_filter_items(items, file_name_bytes(path));
}

bool matches_filter_items(std::span<const std::string> items, std::string_view name) {
  if (items.empty()) return true;
  for (const auto& item : items) {
    if (item == "*" || item == "*/*") return true;
  }
  auto ext = icon_extension(name);
  auto mime = mime_type_for_name(name);
  for (const auto& item : items) {
    auto slash = item.find('/');
    if (slash == std::string::npos) {
      std::string_view wanted = item;
      // An item of dots only gives `npos`; the `min` limits the cut to the item's length, since
      // removing more is undefined.
      wanted.remove_prefix(std::min(wanted.find_first_not_of('.'), wanted.size()));
      if (ext && *ext == wanted) return true;
      continue;
    }
    if (!mime) continue;
    auto mslash = mime->find('/');
    if (mime->substr(0, mslash) != std::string_view(item).substr(0, slash)) continue;
    auto subtype = std::string_view(item).substr(slash + 1);
    if (subtype == "*" || subtype == mime->substr(mslash + 1)) return true;
  }
  return false;
}

std::string format_file_size(std::uint64_t bytes) {
  if (bytes == 0) return "0B";
  int e = 0;
  for (std::uint64_t v = bytes; v >= 1024 && e < 3; v /= 1024) ++e;
  if (e == 0) return fmt::format("{}B", bytes);
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
  // The unit is chosen before rounding, so 1048575 stays in KB: 1023.999 rounds to "1024KB".
  double scaled = static_cast<double>(bytes) / std::pow(1024.0, e);
  return fmt::format("{}{}", static_cast<std::uint64_t>(std::round(scaled)), kUnits[e]);
}

}  // namespace vorl::components
