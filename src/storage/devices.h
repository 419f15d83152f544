#pragma once
// This installation's identity towards the user's other installations (a device id made once
// and kept, and a device name the user may set), the devices known from the own sync, and the
// small key/value store of things that belong to this installation only.
//
// Inside the database this installation's own rows carry the device '' (empty text); the id
// takes its place only where data leaves the database (sync documents, backups).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// The name of a machine whose host name says nothing usable.
inline constexpr std::string_view kDefaultDeviceName = "Linux PC";

struct DeviceIdentity {
  std::string id;    // 32 lower-case hexadecimal digits, made once, never changed
  std::string name;  // the name the user set, else the derived one
};

// The value stored under key in local_meta, or none. Runs under the caller's lock.
std::expected<std::optional<std::string>, StorageError> get_local_meta(Connection& connection,
                                                                       std::string_view key);
// Stores value under key, replacing an older one. Runs under the caller's lock.
std::expected<void, StorageError> set_local_meta(Connection& connection, std::string_view key,
                                                 std::string_view value);

// The device name: the stored "device-name" exactly as stored, else the name derived from this
// machine's host name. Runs under the caller's lock.
std::expected<std::string, StorageError> device_name(Connection& connection);

// The name derived from a host name: the host name trimmed of white space when it is valid UTF-8
// and 1 to 64 bytes long after trimming; otherwise kDefaultDeviceName.
std::string derived_device_name(std::optional<std::string_view> host_name);

// This installation's id and name. The first call on a database without an id makes one from
// the clock under random SipHash-1-3 keys and stores it; a failed store returns its error and
// keeps no id. The lock is held throughout, so two first calls cannot make two ids.
std::expected<DeviceIdentity, StorageError> get_device_id(LibraryDatabase& db);

// Sets the device name, trimmed of white space; an empty or all-white-space name removes the
// stored one, so that the derived name applies again. No length limit.
std::expected<void, StorageError> set_device_name(LibraryDatabase& db, std::string_view name);

// Records a device known from the own sync; an existing id gets the new name and platform.
std::expected<void, StorageError> save_device(LibraryDatabase& db, std::string_view id,
                                              std::string_view name, std::string_view platform);

}  // namespace velpra::storage
