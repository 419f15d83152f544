#include "src/sync/document_envelope.h"

#include "base/json/codec.h"

namespace velpra::sync::detail {
namespace {

constexpr json::Field kEnvelopeFields[] = {json::field<&Envelope::v>("v")};
// Named "Document" in failures; it holds the body's keys beside its own, so it has no array form.
constexpr json::Record<Envelope> kEnvelope{.name = "Document",
                                           .fields = kEnvelopeFields,
                                           .array_form = false,
                                           .unknown_keys = &Envelope::rest,
                                           .unknown_duplicates = json::Duplicates::Kept};

}  // namespace
}  // namespace velpra::sync::detail

VELPRA_JSON_DEFINE_CODEC(velpra::sync::detail::Envelope, velpra::sync::detail::kEnvelope)
