#include "src/remote_storage/sync_paths.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// g++ 12 sees the error variant moved out of a coroutine frame as uninitialised (a false alarm).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "src/sync/own_documents.h"

namespace velpra::remote_storage {
namespace {

std::string joined(std::string_view folder, std::string_view key) {
  std::string path(folder);
  path += key;
  return path;
}

asio::awaitable<Result<std::string>> body_of(const StorageAccess& access, std::string path) {
  auto document = co_await get_document(access, std::move(path));
  if (!document) co_return std::unexpected(std::move(document.error()));
  co_return std::move(document->body);
}

}  // namespace

// The key is copied into the path before the first suspension, so callers may pass temporaries.
asio::awaitable<Result<std::vector<FolderItem>>> list_cubari_docs(const StorageAccess& access) {
  return list_folder(access, std::string(kCubariSeriesFolder));
}

asio::awaitable<Result<std::string>> get_cubari_doc(const StorageAccess& access,
                                                    std::string_view name) {
  return body_of(access, joined(kCubariSeriesFolder, name));
}

asio::awaitable<Result<std::optional<std::string>>> put_cubari_doc(
    const StorageAccess& access, std::string_view name, std::string body,
    std::optional<std::string> expected_etag) {
  return put_document(access, joined(kCubariSeriesFolder, name), std::move(body),
                      std::move(expected_etag));
}

asio::awaitable<Result<void>> delete_cubari_doc(const StorageAccess& access,
                                                std::string_view name,
                                                std::optional<std::string> expected_etag) {
  return delete_document(access, joined(kCubariSeriesFolder, name), std::move(expected_etag));
}

asio::awaitable<Result<std::vector<FolderItem>>> list_sync_docs(const StorageAccess& access,
                                                                std::string_view folder_key) {
  return list_folder(access, joined(sync::kOwnSyncFolder, folder_key));
}

asio::awaitable<Result<std::string>> get_sync_doc(const StorageAccess& access,
                                                  std::string_view key) {
  return body_of(access, joined(sync::kOwnSyncFolder, key));
}

asio::awaitable<Result<std::optional<std::string>>> put_sync_doc(
    const StorageAccess& access, std::string_view key, std::string body,
    std::optional<std::string> expected_etag) {
  return put_document(access, joined(sync::kOwnSyncFolder, key), std::move(body),
                      std::move(expected_etag));
}

asio::awaitable<Result<void>> delete_sync_doc(const StorageAccess& access, std::string_view key,
                                              std::optional<std::string> expected_etag) {
  return delete_document(access, joined(sync::kOwnSyncFolder, key), std::move(expected_etag));
}

}  // namespace velpra::remote_storage
