#pragma once
// Finds web addresses (with a scheme, from "www.", or a bare domain whose last label is a
// top-level domain) and e-mail addresses in plain text. Trailing ".,:;!?" and an unbalanced ")"
// are not part of an address.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorl::components {

enum class AddressKind : std::uint8_t { Web, Email };

struct FoundAddress {
  std::size_t start = 0, end = 0;
  AddressKind kind = AddressKind::Web;
  friend bool operator==(const FoundAddress&, const FoundAddress&) = default;
};

std::vector<FoundAddress> find_addresses(std::string_view text);

// Whether `label` (any case) is a top-level domain of the public list.
bool is_top_level_domain(std::string_view label);

}  // namespace vorl::components
