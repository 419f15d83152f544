#pragma once
// SVG documents from outside (pictures the user opens, fetched files) are drawn only with what
// they carry themselves: a reference to anything else (a local file named by an `<image>`, a
// remote address) is removed before the renderer sees it.

#include <string>
#include <string_view>

namespace fw {

// The document without every `href` and `xlink:href` attribute whose value is neither a fragment
// ("#…") nor a `data:` URI, also those that removing others brings together; cutting it again
// changes nothing. Empty for a document that keeps making new ones.
std::string strip_external_references(std::string_view svg);

}  // namespace fw
