/*
 * Gives this installation a lasting id and a display name, both held as rows of local_meta, and
 * records known devices in the devices table. The functions that take a LibraryDatabase enter
 * through with_connection and hand the Connection to the ones that expect the lock to be held
 * already. A name is looked up in the stored row first and worked out from the host name only when
 * there is none; that derived name is not written back, so it follows a later change of the host
 * name.
 */
#include "src/storage/devices.h"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdint>

#include "src/crypto/random.h"
#include "base/hash/siphash.h"
#include "src/storage/try.h"
#include "base/text/utf8.h"
#include "base/text/white_space.h"

namespace velpra::storage {
namespace {

constexpr std::string_view kDeviceIdKey = "device-id";
constexpr std::string_view kDeviceNameKey = "device-name";

// POSIX leaves open whether a name cut to the buffer's size is terminated, so the last byte is set
// to zero before the buffer is read as a C string.
std::optional<std::string> host_name() {
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  if (gethostname(buffer.data(), buffer.size()) != 0) return std::nullopt;
  buffer.back() = '\0';
  return std::string(buffer.data());
}

// Two 64-bit SipHash-1-3 values of the current time in nanoseconds (16 bytes little-endian)
// and a tag byte, each under its own random key: an id no other installation will make.
std::string make_device_id() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // Widened to 128 bits because the loop below shifts by up to 120, which would be undefined on a
  // 64-bit value. A clock set before 1970 counts as 0.
  const unsigned __int128 t = nanos > 0 ? static_cast<unsigned __int128>(nanos) : 0;
  std::array<std::uint8_t, 17> input{};
  for (std::size_t i = 0; i < 16; ++i) input[i] = static_cast<std::uint8_t>(t >> (8 * i));
  std::string id;
  // The tag in the 17th byte and a fresh key make the two halves differ although the time is the
  // same.
  for (std::uint8_t tag : {0, 1}) {
    input[16] = tag;
    std::array<std::uint8_t, 16> key{};
    crypto::random_bytes(key);
    const std::uint64_t h = hash::siphash13(hash::sip_key_from_bytes(key), input);
    // Zero padding keeps each half at 16 digits, so 0x1a becomes 000000000000001a and the id has
    // 32 digits whatever the hashes are.
    id += fmt::format("{:016x}", h);
  }
  return id;
}

}  // namespace

std::expected<std::optional<std::string>, StorageError> get_local_meta(Connection& connection,
                                                                       std::string_view key) {
  return connection.query_row<std::string>("SELECT value FROM local_meta WHERE key = ?1", key);
}

std::expected<void, StorageError> set_local_meta(Connection& connection, std::string_view key,
                                                 std::string_view value) {
  return as_void(
      connection.execute("INSERT INTO local_meta (key, value) VALUES (?1, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                         key, value));
}

std::string derived_device_name(std::optional<std::string_view> host) {
  if (!host || text::check_utf8(*host)) return std::string(kDefaultDeviceName);
  const std::string_view trimmed = text::trim_white_space(*host);
  // The limit counts bytes, not characters, and applies after trimming: 64 letters between two
  // spaces pass, 65 letters do not.
  if (trimmed.empty() || trimmed.size() > 64) return std::string(kDefaultDeviceName);
  return std::string(trimmed);
}

std::expected<std::string, StorageError> device_name(Connection& connection) {
  VELPRA_TRY_ASSIGN(auto stored, get_local_meta(connection, kDeviceNameKey));
  if (stored) return std::move(*stored);
  const auto host = host_name();
  return derived_device_name(host ? std::optional<std::string_view>(*host) : std::nullopt);
}

std::expected<DeviceIdentity, StorageError> get_device_id(LibraryDatabase& db) {
  return db.with_connection([](Connection& c) -> std::expected<DeviceIdentity, StorageError> {
    VELPRA_TRY_ASSIGN(auto stored, get_local_meta(c, kDeviceIdKey));
    std::string id;
    if (stored) {
      id = std::move(*stored);
    } else {
      id = make_device_id();
      // Stored before the identity is returned, so a caller does not get an id that the next call
      // would fail to find.
      VELPRA_TRY(set_local_meta(c, kDeviceIdKey, id));
    }
    VELPRA_TRY_ASSIGN(std::string name, device_name(c));
    return DeviceIdentity{std::move(id), std::move(name)};
  });
}

std::expected<void, StorageError> set_device_name(LibraryDatabase& db, std::string_view name) {
  return db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
    const std::string_view trimmed = text::trim_white_space(name);
    if (!trimmed.empty()) return set_local_meta(c, kDeviceNameKey, trimmed);
    // Deleting a name that was not stored succeeds too, since as_void drops the row count.
    return as_void(c.execute("DELETE FROM local_meta WHERE key = ?1", kDeviceNameKey));
  });
}

std::expected<void, StorageError> save_device(LibraryDatabase& db, std::string_view id,
                                              std::string_view name, std::string_view platform) {
  return db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
    return as_void(c.execute(
        "INSERT INTO devices (id, name, platform) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, platform = excluded.platform",
        id, name, platform));
  });
}

}  // namespace velpra::storage
