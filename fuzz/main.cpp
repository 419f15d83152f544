// The libFuzzer entry of one target; CMake names the target's function in VELPRA_FUZZ_ENTRY.

#include <cstddef>
#include <cstdint>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velpra::fuzz::VELPRA_FUZZ_ENTRY(velpra::fuzz::Bytes(data, size));
  return 0;
}
