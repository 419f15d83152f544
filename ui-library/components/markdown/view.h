#pragma once
// `Markdown`: one markdown document drawn as native, selectable elements. The view keeps its parse
// (re-parsed only when the text changes, incrementally when it grows at its end), its focus handle
// and the document's selection as element state, so re-rendering is cheap and a selection survives
// re-renders. It does not scroll by itself: callers put it into a scrolling container.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/focus.h"
#include "framework/window/view.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/markdown/keymap.h"
#include "ui-library/components/markdown/parse.h"
#include "ui-library/components/markdown/text.h"

namespace fw {
class App;
}

namespace vorl::components {

inline constexpr const char* kMarkdownKeyContext = "VorlMarkdown";
inline constexpr const char* kCopySelectionAction = "vorl_markdown::CopySelection";
inline constexpr const char* kSelectAllTextAction = "vorl_markdown::SelectAllText";

class CodeRunsCache;

// What a view keeps between renders: its parse, focus handle and selection.
struct MarkdownState : MarkdownParse {
  fw::FocusHandle focus_handle;
  SharedSelection selection = std::make_shared<TextSelection>();
  std::shared_ptr<CodeRunsCache> code_runs;
};

struct Markdown {
  fw::ElementId id;
  std::shared_ptr<const std::string> source;  // none: no text
  std::shared_ptr<const LinkHandler> on_link_click;  // none: the default handler
  std::shared_ptr<ScrollspyPositions> scroll_spy;
  bool outer_spacing = false;

  Markdown(fw::ElementId element_id, std::string text)
      : id(std::move(element_id)), source(std::make_shared<const std::string>(std::move(text))) {}
  // A text the caller keeps: a render reads it where it is instead of taking a copy of it.
  Markdown(fw::ElementId element_id, std::shared_ptr<const std::string> text)
      : id(std::move(element_id)), source(std::move(text)) {}
  Markdown&& with_link_handler(LinkHandler handler) && {
    on_link_click = std::make_shared<const LinkHandler>(std::move(handler));
    return std::move(*this);
  }
  Markdown&& with_scroll_spy(std::shared_ptr<ScrollspyPositions> spy) && {
    return (scroll_spy = std::move(spy), std::move(*this));
  }
  Markdown&& with_outer_spacing(bool on) && { return (outer_spacing = on, std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The view's column: the document's blocks under the overlay that hears the pointer for
// selections and link clicks. The framework reaches it through `Markdown::render`.
fw::AnyElement render_markdown(Markdown markdown, fw::Window& window, fw::App& app);

// The default link handler: "http://", "https://" and "mailto:" links (byte-exact) go to the
// platform's URL opener; any other link does nothing.
void open_markdown_link(const std::string& url, fw::Window& window, fw::App& app);

}  // namespace vorl::components
