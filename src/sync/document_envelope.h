#pragma once
// The envelope of the own sync documents, shared by their readers and writers. Include it only
// from .cpp files.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "src/sync/own_documents.h"

namespace velpra::sync::detail {

// A document as first read: "v", and every other entry as written, repeats included, so that
// the body's own reader still sees a key given twice.
struct Envelope {
  std::uint32_t v = 0;
  json::Object rest;
};

}  // namespace velpra::sync::detail

VELPRA_JSON_CODEC(velpra::sync::detail::Envelope);

namespace velpra::sync::detail {

// "{", "v" with 1, then the body's keys: the body's compact text with the envelope's key put in
// front of its first one.
template <class Body>
std::string write_document(const Body& body) {
  const std::string text = json::write(body);
  std::string out = "{\"v\":1";
  if (text.size() > 2) out += ',';
  out.append(text, 1);
  return out;
}

// Reads the envelope from the text, then the body from the entries beside "v".
template <class Body>
std::expected<Versioned<Body>, json::Error> read_document(std::string_view text) {
  auto envelope = json::read<Envelope>(text);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  auto body = json::read<Body>(json::Value(std::move(envelope->rest)));
  if (!body) return std::unexpected(std::move(body.error()));
  return Versioned<Body>{envelope->v, std::move(*body)};
}

}  // namespace velpra::sync::detail
