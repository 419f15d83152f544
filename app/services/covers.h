#pragma once
// Covers: every cover URL is fetched once into the image cache and remembered as pending, ready
// or failed, so a view asks `cover_path` on every render for the file to draw and a page can tell
// the user which covers did not load (and fetch them again through a named retry set). Finished
// fetches wake the views at most once per 60 ms. UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/hash/siphash.h"
#include "base/url/url.h"
#include "framework/app/app.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::services {

inline constexpr std::size_t kCoverStatesPurgeAt = 2'000;

struct CoverPending {};
struct CoverReady {
  std::filesystem::path path;
};
struct CoverFailed {};
using CoverState = std::variant<CoverPending, CoverReady, CoverFailed>;

struct Covers {
  // By the URL's full text, hashed under a random key as both maps are.
  std::unordered_map<std::string, CoverState, hash::KeyedTextHash, std::equal_to<>> states;
  // Retry sets by page name.
  std::unordered_map<std::string, std::vector<std::string>, hash::KeyedTextHash, std::equal_to<>>
      sets;
  bool notify_scheduled = false;
  vorl::use::Signal<std::uint64_t> version;
  // How many of `states` are pending or failed: with none, a page's covers need no count (a
  // library of 10,000 series hashed every URL for each frame of its header).
  std::size_t unsettled = 0;
};

// Sets the state of the cover `url`, adding its entry or replacing the one it had. Every change
// of `states` goes through here or `erase_cover_states`, which keep `unsettled`.
void put_cover_state(Covers& covers, std::string url, CoverState state);
// Drops the states `drop` picks.
void erase_cover_states(Covers& covers,
                        const std::function<bool(const std::string&, const CoverState&)>& drop);

// Installs the service empty. UI thread, once, after the services hub.
void install_covers(fw::App& app);

// The file to draw for the cover now, or none (then a fetch may have started). A tracked read:
// the calling view renders again when covers settle.
std::optional<std::filesystem::path> cover_path(const url::Url& url, fw::App& app);
std::optional<std::filesystem::path> cover_path(std::string_view url, fw::App& app);

// Fetches again the covers of `urls` that failed, as the retry set `name`.
void retry_failed_covers(const std::string& name, const std::vector<std::string>& urls,
                         fw::App& app);
// Drops the retry set `name`.
void set_aside_covers(const std::string& name, fw::App& app);
// 3.5 s later, drops the set `name` if it still holds exactly `urls`.
void dismiss_cover_set(const std::string& name, std::vector<std::string> urls, fw::App& app);

// (failed, pending) among `urls`; a tracked read of the version.
std::pair<std::size_t, std::size_t> count_cover_states(const std::vector<std::string>& urls,
                                                       fw::App& app);

// The retry set `name`, if any; a tracked read of the version.
std::optional<std::vector<std::string>> cover_retry_set(const std::string& name, fw::App& app);

// Adds one to the version the views follow and wakes them.
void set_covers_signal(fw::App& app);

// The version the views follow (untracked), for tests.
std::uint64_t covers_version(fw::App& app);

}  // namespace velpra::ui::services
