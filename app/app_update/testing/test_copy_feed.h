#pragma once
// What only the test copy of the program reads (the release build never does): its release feed,
// the feed's key and an extra CA for the loopback test server, from the environment.

#include <string_view>

namespace fw {
class App;
}

namespace velpra::ui::app_update::testing {

inline constexpr std::string_view kTestFeedUrlVariable = "VELPRA_TEST_FEED_URL";
inline constexpr std::string_view kTestReleaseKeyVariable = "VELPRA_TEST_RELEASE_KEY";
inline constexpr std::string_view kTestCaFileVariable = "VELPRA_TEST_CA_FILE";

// Sets the app's TestCopyFeed from those variables: the feed when the URL and key read, with
// loopback addresses allowed and the CA file trusted. Nothing when the URL or key is missing or
// unreadable, or the CA file can't be read.
void use_test_copy_feed(fw::App& app);

}  // namespace velpra::ui::app_update::testing
