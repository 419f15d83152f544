#include "framework/asset/asset_cache.h"

#include <malloc.h>

namespace fw {

std::size_t release_unused_assets(App& app) {
  auto* cache = app.try_global<detail::AssetCache>();
  if (!cache) return 0;
  auto released =
      std::erase_if(cache->entries, [&](const auto& kv) { return kv.second.releasable(app); });
  // Decoded pictures are large: give their memory back to the system.
  if (released > 0) malloc_trim(0);
  return released;
}

}  // namespace fw
