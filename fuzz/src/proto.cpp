// A protobuf backup: every length-delimited field is also walked as a nested message, as the
// import walks its messages, to a depth past any the format uses.

#include <cstddef>
#include <cstdlib>
#include <variant>

#include "fuzz/targets.h"
#include "src/proto/proto_reader.h"

namespace velpra::fuzz {
namespace {

void walk(std::span<const std::byte> message, int depth) {
  velpra::proto::ProtoReader reader(message);
  while (true) {
    const std::size_t before = reader.position();
    const auto result = reader.next_field();
    if (std::holds_alternative<velpra::proto::Malformed>(result) &&
        reader.position() != message.size()) {
      std::abort();
    }
    if (!std::holds_alternative<velpra::proto::ProtoField>(result)) return;
    const auto& field = std::get<velpra::proto::ProtoField>(result);
    if (field.number == 0 || reader.position() <= before || reader.position() > message.size()) {
      std::abort();
    }
    const auto* bytes = std::get_if<velpra::proto::Bytes>(&field.value);
    if (bytes == nullptr) continue;
    if (bytes->data.data() < message.data() ||
        bytes->data.data() + bytes->data.size() > message.data() + message.size()) {
      std::abort();
    }
    if (depth < 8) walk(bytes->data, depth + 1);
  }
}

}  // namespace

void proto(Bytes data) { walk(std::as_bytes(data), 0); }

}  // namespace velpra::fuzz
