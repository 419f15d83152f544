// A markdown document with headings, emphasis, inline code, a key chip, a badge, a list with a
// task, an alert, a highlighted code block with its header and a table, light and dark, against
// the committed pictures tests/data/render/markdown-light.png and markdown-dark.png. Make them
// again (and look at them) with
//   VELPRA_UPDATE_RENDER_REFERENCES=1 build/ui-library/vorl_tests --gtest_filter='MarkdownRender.*'

#include <gtest/gtest.h>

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

struct MarkdownRenderPage {
  fw::AnyElement render(fw::Window&, fw::Context<MarkdownRenderPage>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx.app());
    return fw::AnyElement(fw::div()
                              .size_full()
                              .bg(th.surface)
                              .text_color(th.text_body)
                              .p(fw::px(24))
                              .child(fw::AnyElement(Markdown("notes", kRenderDocument))));
  }
};

TEST(MarkdownRender, DocumentMatchesTheReferences) {
  static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
  for (const bool dark : {false, true}) {
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{800, 1000}, 16, 1, fw::layout::Direction::Ltr, text});
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<MarkdownRenderPage>(MarkdownRenderPage{});
    });
    w.set_root(fw::AnyView(page));
    // Draw until the file icon's picture has loaded.
    for (int i = 0; i < 4; ++i) {
      t.update([&](fw::App& app) { w.draw(app); });
      t.run_until_parked();
      w.refresh();
    }
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "markdown-dark" : "markdown-light");
  }
}

}  // namespace
}  // namespace vorl::components
