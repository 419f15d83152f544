// A markdown document with headings, emphasis, inline code, a key chip, a badge, a list with a
// task, an alert, a highlighted code block with its header and a table, light and dark, against
// the committed pictures tests/data/render/markdown-light.png and markdown-dark.png; and the
// documentation components (code group, tabs, accordion, collapsible, callouts, card, field,
// steps, prompt, code tree, code collapse and preview) against markdown-components-*.png. Make them
// again (and look at them) with
//   VELPRA_UPDATE_RENDER_REFERENCES=1 build/ui-library/vorl_tests --gtest_filter='MarkdownRender.*'

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/markdown/view.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

constexpr const char* kRenderDocument = R"md(# Release notes

Reading is **faster** and *smoother*; press :kbd{value=ctrl} :kbd{value=k} to search, or see the `library` page. :badge[New]{color=success}

## What changed

1. Pages open before their neighbours load.
2. The [reader](https://example.org/reader) keeps its place.
- [x] Downloads resume
- [ ] Sync of reading lists

> [!TIP]
> Hold `shift` while scrolling to turn pages sideways.

```ts [src/reader.ts]
// Keep the page in view
export function open(page: number): Promise<void> {
  return load(page, { preload: true });
}
```

| Setting | Default | Range |
|:--------|:-------:|------:|
| Zoom | 100 % | 25–400 % |
| Gap | `8` | 0–64 |
)md";

constexpr const char* kComponentsDocument = R"md(::code-group
```ts [reader.ts]
export const zoom = 1.5;
```
```sh [install.sh]
sudo apt install velpra
```
::

::tabs
::tabs-item{label=Library icon=i-lucide-layers}
Series you follow.
::
::tabs-item{label=History}
What you read last.
::
::

::accordion{defaultValue=0}
::accordion-item{label="How are pages cached?"}
Up to **200** pages stay on disk.
::
::accordion-item{label="Can I read offline?"}
Yes, after a download.
::
::

::collapsible
Hidden until opened.
::

::note
A note with `code` and an icon.
::

::callout{color=warning to=https://example.org/more}
A linked warning callout.
::

::card{title="Reader" icon=i-lucide-rocket to=/guide}
Opens at the last page.
::

::field{name=zoom type=number required}
How large a page is drawn.
::

::steps
### Add a source
Pick one from Explore.
### Follow a series
It shows up in Updates.
::

::prompt{description="Ask for a summary" icon=i-lucide-zap}
---
actions: [cursor, claude]
---
Summarise this chapter.
::

::code-tree{defaultValue=src/app.ts}
```ts [src/app.ts]
export const app = true;
```
```json [package.json]
{"name": "velpra"}
```
::

::code-preview
Preview text
#code
```html
<p>Preview text</p>
```
::
)md";

struct MarkdownRenderPage {
  const char* source = kRenderDocument;
  fw::AnyElement render(fw::Window&, fw::Context<MarkdownRenderPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx.app());
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(th.surface)
                              .text_color(th.text_body)
                              .p(fw::px(24))
                              .child(fw::AnyElement(Markdown("notes", source))));
  }
};

void md_render_check(const char* source, fw::Size size, const char* name) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool dark : {false, true}) {
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{size, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<MarkdownRenderPage>(MarkdownRenderPage{source});
    });
    w.set_root(fw::AnyView(page));
    // Draw until the file icons' pictures have loaded and the tab indicators have settled.
    for (int i = 0; i < 6; ++i) {
      t.update([&](fw::App& app) { w.draw(app); });
      t.run_until_parked();
      t.advance_clock(std::chrono::seconds(1));
      w.refresh();
    }
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, std::string(name) + (dark ? "-dark" : "-light"));
  }
}

TEST(MarkdownRender, DocumentMatchesTheReferences) {
  md_render_check(kRenderDocument, {800, 1000}, "markdown");
}

TEST(MarkdownRender, ComponentsMatchTheReferences) {
  md_render_check(kComponentsDocument, {1040, 1720}, "markdown-components");
}

}  // namespace
}  // namespace vorl::components
