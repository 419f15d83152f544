/*
 * Checks the device id, the device name and the devices table against in-memory databases, reading
 * the tables directly where the stored form matters. The name rules are tested twice: through the
 * database for a name the user sets, and on derived_device_name alone, where host names can be
 * chosen freely.
 */
#include "src/storage/devices.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

using testing::rows;
using Rows = std::vector<std::string>;

TEST(DeviceId, IsMadeOnceAndKept) {
  auto db = testing::memory_database();
  auto first = get_device_id(db);
  ASSERT_TRUE(first) << display(first.error());
  ASSERT_EQ(first->id.size(), 32u);
  EXPECT_EQ(first->id.find_first_not_of("0123456789abcdef"), std::string::npos) << first->id;
  EXPECT_EQ(rows(db, "SELECT key, value FROM local_meta"), Rows{"device-id|" + first->id});
  auto second = get_device_id(db);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, first->id);

  // Another database makes another id.
  auto other = testing::memory_database();
  EXPECT_NE(get_device_id(other)->id, first->id);
}

TEST(DeviceName, StoredNameIsTrimmedAndEmptyRemovesIt) {
  auto db = testing::memory_database();
  // The derived name depends on the machine running the test, so it is taken here and compared at
  // the end instead of being written out.
  const std::string derived = get_device_id(db)->name;

  // U+3000 is the ideographic space, so trimming has to know more than ASCII white space.
  ASSERT_TRUE(set_device_name(db, " \t Reading Room\u3000"));
  EXPECT_EQ(rows(db, "SELECT value FROM local_meta WHERE key = 'device-name'"),
            Rows{"Reading Room"});
  EXPECT_EQ(get_device_id(db)->name, "Reading Room");

  // 200 bytes is over the limit for host names, which does not apply to a name the user sets.
  const std::string long_name(200, 'n');
  ASSERT_TRUE(set_device_name(db, long_name));
  EXPECT_EQ(get_device_id(db)->name, long_name);

  ASSERT_TRUE(set_device_name(db, "   "));
  EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM local_meta WHERE key = 'device-name'"), Rows{"0"});
  EXPECT_EQ(get_device_id(db)->name, derived);
}

// The 64-byte name passes even with a space on each side, which shows that the length is taken
// after trimming. The byte 0xFF occurs in no valid UTF-8 text.
TEST(DeviceName, DerivedFromTheHostNameWithinItsLimits) {
  using Opt = std::optional<std::string>;
  const std::string exactly_64(64, 'h');
  const std::string too_long(65, 'h');
  struct Case {
    Opt host;
    std::string name;
  } cases[] = {
      {"  reader-box  ", "reader-box"},
      {exactly_64, exactly_64},
      {" " + exactly_64 + " ", exactly_64},
      {too_long, "Linux PC"},
      {std::nullopt, "Linux PC"},
      {"", "Linux PC"},
      {" \t\u00A0", "Linux PC"},
      {"box\xFF", "Linux PC"},
  };
  for (const auto& c : cases) {
    const auto host = c.host ? std::optional<std::string_view>(*c.host) : std::nullopt;
    EXPECT_EQ(derived_device_name(host), c.name) << c.host.value_or("(unset)");
  }
}

TEST(Devices, SavingAnIdAgainReplacesNameAndPlatform) {
  auto db = testing::memory_database();
  ASSERT_TRUE(save_device(db, "aa", "Laptop", "windows"));
  ASSERT_TRUE(save_device(db, "bb", "Phone", ""));
  ASSERT_TRUE(save_device(db, "aa", "Old laptop", "linux"));
  EXPECT_EQ(rows(db, "SELECT id, name, platform FROM devices ORDER BY id"),
            (Rows{"aa|Old laptop|linux", "bb|Phone|"}));
}

}  // namespace
}  // namespace velpra::storage
