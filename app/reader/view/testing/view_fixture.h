#pragma once
// What the reader view's tests share (header only): an open reader drawn in the test window,
// either by the reader's own view or by one render function of the view (redrawn whenever the
// reader changes), lookups in what the window drew, and page pictures written as real files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "app/assets/icons.h"
#include "app/reader/testing/reader_fixture.h"
#include "base/images/png.h"
#include "framework/accessibility/accessibility.h"
#include "ui-library/components/icon_collection.h"

namespace velpra::ui::testing {

using ReaderDraw =
    std::function<fw::AnyElement(Reader&, const reader::ReaderSettings&, fw::Window&,
                                 fw::Context<Reader>&)>;

// A view that draws the reader through one render function, as the reader's own view would
// (the chapter kept open, the settings read once per frame).
struct ReaderViewHost {
  fw::Entity<Reader> reader;
  ReaderDraw draw;
  fw::Subscription watch;

  fw::AnyElement render(fw::Window& window, fw::Context<ReaderViewHost>& cx) {
    return reader.update(cx.app(), [&](Reader& r, fw::Context<Reader>& rcx) {
      reader::open_chapter(r, rcx);
      const reader::ReaderSettings settings = r.settings.get(rcx);
      return draw(r, settings, window, rcx);
    });
  }
};

class ReaderViewFixture : public OpenReaderFixture {
 public:
  using OpenReaderFixture::OpenReaderFixture;

  // Opens the reader at `location` and draws it with its own view.
  fw::Entity<Reader> show(std::string_view location) {
    auto reader = open_at(location);
    shown_reader = reader;
    f.shown = fw::AnyView(reader);
    f.win.refresh();
    return reader;
  }

  // Opens the reader at `location` and draws it with `draw` from now on.
  fw::Entity<Reader> show(std::string_view location, ReaderDraw draw) {
    auto reader = open_at(location);
    shown_reader = reader;
    auto host = f.t.update([&](fw::App& app) {
      return app.new_entity<ReaderViewHost>([&](fw::Context<ReaderViewHost>& cx) {
        ReaderViewHost h{reader, std::move(draw), {}};
        h.watch = cx.observe(reader, [](ReaderViewHost&, const fw::Entity<Reader>&,
                                        fw::Context<ReaderViewHost>& cx) { cx.notify(); });
        return h;
      });
    });
    f.shown = fw::AnyView(host);
    f.win.refresh();
    f.t.run_until_parked();
    f.win.draw();
    return reader;
  }

  // Changes the reader, then lets the window draw what changed.
  template <class F>
  auto change(F&& body) {
    if constexpr (std::is_void_v<decltype(with(*shown_reader, body))>) {
      with(*shown_reader, body);
      settle();
    } else {
      auto out = with(*shown_reader, body);
      settle();
      return out;
    }
  }

  void settle() {
    f.t.run_until_parked();
    f.win.draw();
  }

  // The icon drawn inside the element `id` of the window's last frame; an empty one when none.
  static fw::SvgDocument icon_inside(const fw::Window& window, const fw::ElementId& id) {
    for (const auto& [gid, bounds] : window.drawn_elements()) {
      if (gid.path.empty() || gid.path.back() != id) continue;
      for (const auto& p : window.scene().primitives) {
        const auto* svg = std::get_if<fw::PaintSvg>(&p.kind);
        if (svg && bounds.contains(svg->bounds.origin)) return svg->document;
      }
    }
    return fw::SvgDocument();
  }

  // The app's icon `name`, its icons registered on first use.
  fw::SvgDocument icon(const char* name) {
    const auto found = f.t.update([&](fw::App& app) {
      if (auto svg = vorl::components::lookup_icon_svg(app, name)) return svg;
      EXPECT_TRUE(
          vorl::components::register_icon_collection(app, ui::assets::app_icon_collection()));
      return vorl::components::lookup_icon_svg(app, name);
    });
    EXPECT_TRUE(found) << name;
    return found ? *found : fw::SvgDocument();
  }

  const fw::accessibility::Tree& tree() { return f.win.window().accessibility_tree(); }

  // The first node named `name`; null when none.
  const fw::accessibility::Node* node_named(std::string_view name) {
    for (const auto& node : tree().nodes)
      if (node.name == name) return &node;
    return nullptr;
  }

  // Whether any text of the last frame equals `text`.
  bool shows_text(std::string_view text) {
    for (const auto& t : tree().texts)
      if (t == text) return true;
    return false;
  }

  bool has(const char* id) { return f.win.find(fw::ElementId(id)).has_value(); }
  void click(const char* id) {
    f.win.click(f.win.center_of(fw::ElementId(id)));
    settle();
  }

  // Every text of the last frame, one a line.
  std::string texts() {
    std::string out;
    for (const auto& text : f.win.window().accessibility_tree().texts) out += text + "\n";
    return out;
  }
  // Whether some text of the last frame contains `text`.
  bool texts_contain(std::string_view text) { return texts().find(text) != std::string::npos; }

  // The names of the nodes of `role` in the last frame, in drawing order.
  std::vector<std::string> names_of(fw::accessibility::Role role) {
    std::vector<std::string> out;
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.role == role) out.push_back(node.name);
    }
    return out;
  }

  // A flat `rgb` picture of w × h as a PNG file in the scratch folder.
  std::filesystem::path picture(const std::string& name, std::uint32_t w, std::uint32_t h,
                                std::uint32_t rgb) {
    images::RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      image.pixels[i * 4 + 0] = static_cast<std::uint8_t>(rgb >> 16);
      image.pixels[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
      image.pixels[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
      image.pixels[i * 4 + 3] = 255;
    }
    const auto bytes = images::encode_png(image);
    const std::filesystem::path path = f.folder.path() / (name + ".png");
    EXPECT_TRUE(bytes.has_value());
    if (bytes) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()),
                 static_cast<std::streamsize>(bytes->size()));
    }
    return path;
  }

  // A ready page of `w` × `h` drawn from `file`.
  static reader::DecodedPage ready_page(const std::filesystem::path& file, float w, float h) {
    reader::DecodedPage page;
    page.file = file;
    page.size = {w, h};
    return page;
  }

  std::optional<fw::Entity<Reader>> shown_reader;
};

}  // namespace velpra::ui::testing
