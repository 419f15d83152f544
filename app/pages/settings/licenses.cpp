#include "app/pages/settings/licenses.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/pages/settings/actions.h"
#include "base/embed/embed_file.h"
#include "base/url/file_url.h"
#include "framework/platform/private_folder.h"
#include "ui-library/router/links.h"

VELPRA_EMBED_FILE(velpra_license_notices, "notices/notices.txt")

namespace velpra::ui::pages::settings {
namespace {

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

std::string_view license_notices_text() { return VELPRA_EMBEDDED_TEXT(velpra_license_notices); }

std::expected<std::filesystem::path, std::string> write_license_notices(
    const std::filesystem::path& folder) {
  const std::filesystem::path target = folder / std::string(kNoticesFileName);
  // Written in full on every press over what is there; a link in its place is refused, not
  // followed, and a file that may not be written fails as it stands.
  const int fd =
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text());
  std::string_view left = license_notices_text();
  while (!left.empty()) {
    const ssize_t wrote = ::write(fd, left.data(), left.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      std::string error = errno_text();
      ::close(fd);
      return std::unexpected(std::move(error));
    }
    left.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (::close(fd) != 0) return std::unexpected(errno_text());
  return target;
}

void open_license_notices(fw::App& app) {
  const auto folder = fw::platform::private_file_folder();
  auto written = folder ? write_license_notices(*folder)
                        : std::unexpected(std::string("no private folder for this user"));
  if (!written) {
    // The press would otherwise do nothing at all; the toast says why.
    report_failure(app, "the license notices can't be written", "Could not write the licenses",
                   written.error());
    return;
  }
  if (const auto url = url::file_url_from_path(written->string()))
    static_cast<void>(vorl::router::open_external_url(url->href(), app));
}

}  // namespace velpra::ui::pages::settings
