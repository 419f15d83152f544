/*
 * Draws nothing by rendering a bare div without children, held in a fresh entity for each view.
 */
#include "ui-library/router/empty_view.h"

#include "framework/element/div.h"

namespace vorl::router::tree {

fw::AnyElement Empty::render(fw::Window&, fw::Context<Empty>&) { return fw::AnyElement(fw::div()); }

fw::AnyView new_empty_view(fw::App& app) { return fw::AnyView(app.new_entity<Empty>(Empty{})); }

}  // namespace vorl::router::tree
