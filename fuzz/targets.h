#pragma once
// The fuzz targets' entry functions. Each takes any bytes and must neither crash, trip a
// sanitizer, leak nor hang; where a reader's output can be written back, it also checks that
// the written form reads the same and aborts when it does not. The libFuzzer programs call one
// each; the corpus replay test calls every one on its committed corpus.

#include <cstdint>
#include <span>
#include <string_view>

namespace velpra::fuzz {

using Bytes = std::span<const std::uint8_t>;

// base/
void bands(Bytes data);
void images(Bytes data);
void json(Bytes data);
void url(Bytes data);
// src/
void archives(Bytes data);
void backup_restore(Bytes data);
void catalog_html(Bytes data);
void comic_info(Bytes data);
void documents(Bytes data);
void gallery_link(Bytes data);
void mihon_backup(Bytes data);
void minisign(Bytes data);
void proto(Bytes data);
void remote_storage(Bytes data);
void service_records(Bytes data);
void sign_in(Bytes data);
// framework/
void svg(Bytes data);
// ui-library/
void local_files(Bytes data);
void markdown(Bytes data);
// app/
void app_links(Bytes data);

struct Target {
  std::string_view name;  // the entry function's, the program's and the corpus folder's name
  void (*run)(Bytes);
};

inline constexpr Target kTargets[] = {
    {"bands", bands},
    {"images", images},
    {"json", json},
    {"url", url},
    {"archives", archives},
    {"backup_restore", backup_restore},
    {"catalog_html", catalog_html},
    {"comic_info", comic_info},
    {"documents", documents},
    {"gallery_link", gallery_link},
    {"mihon_backup", mihon_backup},
    {"minisign", minisign},
    {"proto", proto},
    {"remote_storage", remote_storage},
    {"service_records", service_records},
    {"sign_in", sign_in},
    {"svg", svg},
    {"local_files", local_files},
    {"markdown", markdown},
    {"app_links", app_links},
};

// The bytes as text.
inline std::string_view text_of(Bytes data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace velpra::fuzz
