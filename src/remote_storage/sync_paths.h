#pragma once
// The two document families of the account: Cubari series records under "cubari/series/" and
// the program's own documents under "velpra/v1/". Each operation puts its family's folder in
// front of the key (plain concatenation, nothing escaped or trimmed) and hands the path to the
// documents layer, whose results and errors come back unchanged.

#include <string_view>

#include "src/remote_storage/documents.h"

namespace velpra::remote_storage {

inline constexpr std::string_view kCubariSeriesFolder = "cubari/series/";

asio::awaitable<Result<std::vector<FolderItem>>> list_cubari_docs(const StorageAccess& access);
// The body alone.
asio::awaitable<Result<std::string>> get_cubari_doc(const StorageAccess& access,
                                                    std::string_view name);
asio::awaitable<Result<std::optional<std::string>>> put_cubari_doc(
    const StorageAccess& access, std::string_view name, std::string body,
    std::optional<std::string> expected_etag);
asio::awaitable<Result<void>> delete_cubari_doc(const StorageAccess& access,
                                                std::string_view name,
                                                std::optional<std::string> expected_etag);

// Keys are relative to "velpra/v1/": "" for the root folder, "series/", "stats/", "devices/",
// or a document key ("shelves", "series/<64 hex>", …).
asio::awaitable<Result<std::vector<FolderItem>>> list_sync_docs(const StorageAccess& access,
                                                                std::string_view folder_key);
asio::awaitable<Result<std::string>> get_sync_doc(const StorageAccess& access,
                                                  std::string_view key);
asio::awaitable<Result<std::optional<std::string>>> put_sync_doc(
    const StorageAccess& access, std::string_view key, std::string body,
    std::optional<std::string> expected_etag);
asio::awaitable<Result<void>> delete_sync_doc(const StorageAccess& access, std::string_view key,
                                              std::optional<std::string> expected_etag);

}  // namespace velpra::remote_storage
