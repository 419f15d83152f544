#include "ui-library/components/image_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

#include "base/heap/heap.h"
#include "base/images/decode.h"
#include "base/images/resample.h"
#include "framework/asset/image_asset.h"
#include "framework/platform/svg_raster.h"
#include "framework/window/render_alone.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/image_file_reader.h"

namespace vorl::components {
namespace {

using Picture = fw::AssetResult<fw::RenderImage>;

// What one load gives: the picture and, when this load read them, the encoded bytes; and when its
// first ask named the box it is drawn in, the picture made for that box as well, so that it lands
// with the picture and is copied as it is from its first frame.
struct LoadedPicture {
  std::shared_ptr<const fw::RenderImage> image;
  std::shared_ptr<const std::vector<std::uint8_t>> fetched;
  std::optional<fw::DrawnImage> box;
  std::shared_ptr<const fw::RenderImage> fitted;
};
struct ImageLoadTag {};

struct Fetcher {
  std::shared_ptr<const ImageFetcher> fetch;
};
struct EmbeddedAssets {
  std::shared_ptr<const std::unordered_map<std::string, std::span<const std::uint8_t>>> table;
};
// A provider's read of a file of the file browser, until its bytes are kept in the books.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
struct FileRead {
  std::optional<std::expected<SharedBytes, std::string>> result;
  fw::Task<void> task;
};
struct Books {
  ImageCacheState state;
  std::unordered_map<ImageOrigin, fw::Entity<FileRead>, OriginHash, OriginEqual> file_reads;
  std::optional<ImageCacheLimits> limits;
  fw::Task<void> sweep;
  bool sweep_scheduled = false;
};

// The whole file: only files of the file browser are refused by their size.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(
    const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", path.string(), ec.message()));
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return std::unexpected(fmt::format("{}: could not be read", path.string()));
  }
  return bytes;
}

// Premultiplied BGRA to straight RGBA and back, for the resampler.
velpra::images::RgbaImage to_rgba(const fw::RenderImage& image) {
  velpra::images::RgbaImage out{image.width, image.height, image.frames[0].bgra};
  fw::to_straight_rgba(out.pixels);
  return out;
}

std::shared_ptr<const fw::RenderImage> from_rgba(velpra::images::RgbaImage image) {
  fw::to_premultiplied_bgra(image.pixels, false);
  return fw::make_render_image(image.width, image.height,
                               {fw::ImageFrame{std::move(image.pixels), {}}});
}

// A picture that will be made smaller decodes no larger than its smaller size needs (a JPEG at
// its DCT scale, a PNG averaged from its rows) and is resampled to exactly that size: a huge
// cover never costs its own size. Others decode whole.
Picture decode_at_most_needed(std::span<const std::uint8_t> bytes, ImageFormat format,
                              std::uint32_t tw, std::uint32_t th) {
  if (format == ImageFormat::Jpeg || format == ImageFormat::Png) {
    if (auto info = velpra::images::read_info(bytes)) {
      if (auto size = downscaled_size(info->size.width, info->size.height, 1, tw, th)) {
        return fw::prepare_image(bytes,
                                 fw::DrawnImage{size->first, size->second, fw::ObjectFit::Fill});
      }
    }
  }
  return fw::decode_image(bytes);
}

// The load task's work, on the background executor.
fw::AssetResult<LoadedPicture> load_picture(
    const ImageOrigin& origin, std::uint32_t tw, std::uint32_t th,
    std::optional<fw::DrawnImage> box, std::shared_ptr<const std::vector<std::uint8_t>> reused,
    bool reused_fresh, std::optional<std::string> read_failure,
    std::shared_ptr<const ImageFetcher> fetcher,
    std::shared_ptr<const std::unordered_map<std::string, std::span<const std::uint8_t>>> assets) {
  if (read_failure) return std::unexpected(std::move(*read_failure));
  std::shared_ptr<const std::vector<std::uint8_t>> bytes = reused;
  bool fetched = reused && reused_fresh;
  if (!bytes) {
    std::expected<std::vector<std::uint8_t>, std::string> read = std::visit(
        [&](const auto& o) -> std::expected<std::vector<std::uint8_t>, std::string> {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, ImageBytes>) {
            if (!o.bytes) return std::vector<std::uint8_t>{};
            return *o.bytes;
          } else if constexpr (std::is_same_v<T, RemoteUri>) {
            if (!fetcher || !*fetcher) {
              return std::unexpected(
                  ImageFetchError{ImageFetchError::Kind::Client, o.uri, 0, "no fetcher installed"}
                      .display());
            }
            auto body = (*fetcher)(o.uri);
            if (!body) return std::unexpected(body.error().display());
            return std::move(*body);
          } else if constexpr (std::is_same_v<T, FilePath>) {
            return read_whole_file(o.path);
          } else if constexpr (std::is_same_v<T, AssetName>) {
            if (assets) {
              if (auto it = assets->find(o.name); it != assets->end()) {
                return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
              }
            }
            return std::unexpected("Embedded resource not found: " + o.name);
          } else {
            // The provider's read came before the load (`read_file_once`).
            if (o.size > kMaxPreviewBytes)
              return std::unexpected(too_large_message(o.path.string()));
            return std::unexpected(o.path.string() + ": no file reader");
          }
        },
        origin);
    if (!read) return std::unexpected(std::move(read.error()));
    fetched = !std::holds_alternative<ImageBytes>(origin);
    bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
  }

  const ImageFormat format = detect_image_format(*bytes);
  if (auto message = unsupported_format_message(format)) return std::unexpected(*message);
  Picture picture =
      format == ImageFormat::Svg
          ? fw::rasterize_svg_covering(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), tw,
                th)
          : decode_at_most_needed(*bytes, format, tw, th);
  if (!picture) return std::unexpected(std::move(picture.error()));

  std::shared_ptr<const fw::RenderImage> image = *picture;
  // Only a GIF is drawn as an animation: any other picture with frames (an animated WebP) is
  // its first frame, a still that is made smaller like any other.
  if (format != ImageFormat::Gif && image->frames.size() > 1) {
    auto still = fw::make_render_image(image->width, image->height,
                                       {fw::ImageFrame{image->frames.front().bgra, {}}});
    if (still) image = std::move(still);
  }
  if (auto size = downscaled_size(image->width, image->height, image->frames.size(), tw, th)) {
    auto smaller =
        from_rgba(velpra::images::resize_tent(to_rgba(*image), {size->first, size->second}));
    if (smaller) image = std::move(smaller);
  }
  std::shared_ptr<const fw::RenderImage> fitted;
  if (box && !fw::made_for(*image, *box) && !fw::fit_enlarges(*image, *box)) {
    if (auto made = fw::fit_picture(*image, *box)) fitted = std::move(*made);
  }
  if (!fitted) box.reset();
  return std::make_shared<const LoadedPicture>(
      LoadedPicture{std::move(image), fetched ? bytes : nullptr, box, std::move(fitted)});
}

std::uint64_t key_hash(const ImageLoadKey& key) { return ImageLoadKeyHash{}(key); }

// The provider's read of `file`, started on first ask and shared by all its sizes; none while it
// runs (the view drawing waits for it).
const std::expected<SharedBytes, std::string>* read_file_once(Books& books,
                                                              const ImageOrigin& origin,
                                                              const FileSystemFile& file,
                                                              fw::Window& window, fw::App& app) {
  auto found = books.file_reads.find(origin);
  if (found == books.file_reads.end()) {
    auto read = file.provider->read_image_file(file.path, file.size);
    auto entity = app.new_entity<FileRead>(FileRead{});
    entity.update(app, [&](FileRead& r, fw::Context<FileRead>& cx) {
      r.task = cx.spawn([read = std::move(read)](fw::WeakEntity<FileRead> weak,
                                                 fw::AsyncApp async) mutable -> fw::Task<void> {
        ImageFileBytes bytes = co_await std::move(read);
        static_cast<void>(weak.update(async, [&](FileRead& done, fw::Context<FileRead>& c) {
          if (bytes) {
            done.result = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
          } else {
            done.result = std::unexpected(std::move(bytes.error()));
          }
          c.notify();
        }));
      });
    });
    found = books.file_reads.emplace(origin, std::move(entity)).first;
  }
  window.depend_on(found->second.id());
  const FileRead& r = found->second.read(app);
  return r.result ? &*r.result : nullptr;
}

void schedule_image_sweep(fw::Instant deadline, fw::App& app);

void run_sweep(fw::Instant marker, fw::App& app) {
  Books& books = app.global_or_default<Books>();
  const ImageCacheLimits limits = books.limits.value_or(ImageCacheLimits{});
  SweepOutcome out = sweep_images(books.state, marker, app.now(), limits);
  // Finished reads whose pictures were not drawn again are not kept past a sweep.
  std::erase_if(books.file_reads,
                [&](const auto& read) { return read.second.read(app).result.has_value(); });
  for (const ImageLoadKey& key : out.removed) fw::remove_asset<ImageLoadTag>(app, key_hash(key));
  if (out.next_sweep) schedule_image_sweep(*out.next_sweep, app);
  // Freed picture memory goes back to the system.
  if (out.removed_picture)
    app.background().spawn([] { velpra::heap::release_freed_pages(); }).detach();
}

void schedule_image_sweep(fw::Instant deadline, fw::App& app) {
  Books& books = app.global_or_default<Books>();
  if (books.sweep_scheduled) return;
  books.sweep_scheduled = true;
  const fw::Instant now = app.now();
  const fw::Duration delay = deadline > now ? deadline - now : fw::Duration{0};
  books.sweep = app.spawn([delay](fw::AsyncApp async) -> fw::Task<void> {
    co_await async.background().timer(delay);
    (void)async.update([](fw::App& a) {
      Books& b = a.global_or_default<Books>();
      b.sweep_scheduled = false;
      const fw::Instant marker = a.now();
      // Every open window draws two more frames before the sweep, so whatever is on screen has
      // been drawn at or after the marker by then.
      auto pending = std::make_shared<int>(0);
      for (fw::WindowHandle handle : fw::windows(a)) {
        auto asked =
            fw::update_window(a, handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App&) {
              w.on_next_frame([pending, marker, handle](fw::Window& w1, fw::App& a1) {
                w1.on_next_frame([pending, marker](fw::Window&, fw::App& a2) {
                  if (--*pending == 0) run_sweep(marker, a2);
                });
                // Asked once this frame is over, so that the next one draws in full.
                a1.defer([handle](fw::App& a3) {
                  (void)fw::update_window(
                      a3, handle,
                      [](fw::Window& w3, fw::PlatformWindow&, fw::App&) { w3.refresh(); });
                });
              });
              w.refresh();
            });
        if (asked) ++*pending;
      }
      if (*pending == 0) run_sweep(marker, a);
    });
  });
}

}  // namespace

std::string ImageFetchError::display() const {
  switch (kind) {
    case Kind::Client:
      return fmt::format("{}: {}", uri, detail);
    case Kind::Io:
      return fmt::format("{}: {}", uri, detail);
    case Kind::Status:
      return fmt::format("{} answered {}: {}", uri, status, detail);
  }
  return detail;
}

void install_image_fetcher(fw::App& app, ImageFetcher fetcher) {
  app.set_global(Fetcher{std::make_shared<const ImageFetcher>(std::move(fetcher))});
}

void register_embedded_assets(
    fw::App& app, std::vector<std::pair<std::string, std::span<const std::uint8_t>>> assets) {
  auto table = std::make_shared<std::unordered_map<std::string, std::span<const std::uint8_t>>>();
  if (auto* current = app.try_global<EmbeddedAssets>(); current && current->table) {
    *table = *current->table;
  }
  for (auto& [name, bytes] : assets) table->insert_or_assign(std::move(name), bytes);
  app.set_global(EmbeddedAssets{std::move(table)});
}

void install_image_cache_limits(fw::App& app, ImageCacheLimits limits) {
  app.global_or_default<Books>().limits = limits;
}

ImageCacheLimits image_cache_limits(fw::App& app) {
  return app.global_or_default<Books>().limits.value_or(ImageCacheLimits{});
}

const ImageCacheState& image_cache_state(fw::App& app) {
  return app.global_or_default<Books>().state;
}

namespace {

// The load of `origin` for a `width` × `height` box, keeping the books; `box`, when given, is
// the box's device size and fit.
std::optional<fw::AssetResult<LoadedPicture>> load_sized(const ImageOrigin& origin, float width,
                                                         float height,
                                                         std::optional<fw::DrawnImage> box,
                                                         fw::Window& window, fw::App& app) {
  const float scale = window.scale_factor();
  const ImageLoadKey key{origin, image_key_pixels(width, scale), image_key_pixels(height, scale)};
  Books& books = app.global_or_default<Books>();
  const std::uint64_t hash = key_hash(key);
  std::shared_ptr<const std::vector<std::uint8_t>> reused;
  if (auto it = books.state.source_bytes.find(origin); it != books.state.source_bytes.end()) {
    reused = it->second.bytes;
  }
  bool reused_fresh = false;
  std::optional<std::string> read_failure;
  if (const auto* file = std::get_if<FileSystemFile>(&origin);
      file && file->provider && file->size <= kMaxPreviewBytes) {
    if (reused) {
      books.file_reads.erase(origin);
    } else if (!fw::has_asset<ImageLoadTag>(app, hash)) {
      const auto* read = read_file_once(books, origin, *file, window, app);
      if (read == nullptr) {
        if (note_image_drawn(books.state, key, nullptr, nullptr, app.now())) {
          schedule_image_sweep(app.now() + std::chrono::seconds(5), app);
        }
        return std::nullopt;
      }
      if (*read) {
        reused = **read;
        reused_fresh = true;
      } else {
        read_failure = read->error();
      }
    }
  }
  // The load is made only for a picture not asked for yet: every drawn picture asks each frame,
  // and the load copied its origin and took a block of its own for nothing.
  std::move_only_function<fw::AssetResult<LoadedPicture>()> load;
  if (!fw::has_asset<ImageLoadTag>(app, hash)) {
    auto* fetcher = app.try_global<Fetcher>();
    auto* assets = app.try_global<EmbeddedAssets>();
    load = [origin, tw = key.width, th = key.height, box, reused, reused_fresh, read_failure,
            fetch = fetcher ? fetcher->fetch : nullptr,
            table = assets ? assets->table : nullptr]() mutable {
      return load_picture(origin, tw, th, box, std::move(reused), reused_fresh,
                          std::move(read_failure), std::move(fetch), std::move(table));
    };
  }
  auto answer = fw::use_asset<ImageLoadTag, LoadedPicture>(window, app, hash, std::move(load));

  std::shared_ptr<const fw::RenderImage> picture;
  std::shared_ptr<const std::vector<std::uint8_t>> fetched;
  if (answer && answer->has_value()) {
    picture = (**answer)->image;
    fetched = (**answer)->fetched;
  }
  if (note_image_drawn(books.state, key, picture, fetched, app.now())) {
    schedule_image_sweep(app.now() + std::chrono::seconds(5), app);
  }
  return answer;
}

// `picture` of `loaded`, holding the load: the cache keeps a load while a scene draws its
// picture, and the view rendering again finds it there instead of decoding it again.
std::shared_ptr<const fw::RenderImage> of_load(
    const std::shared_ptr<const LoadedPicture>& loaded,
    const std::shared_ptr<const fw::RenderImage>& picture) {
  if (!picture) return nullptr;
  return std::shared_ptr<const fw::RenderImage>(loaded, picture.get());
}

}  // namespace

std::optional<fw::AssetResult<fw::RenderImage>> load_image_asset(const ImageOrigin& origin,
                                                                 float width, float height,
                                                                 fw::Window& window, fw::App& app) {
  auto answer = load_sized(origin, width, height, std::nullopt, window, app);
  if (!answer) return std::nullopt;
  if (!answer->has_value()) return std::unexpected(answer->error());
  return of_load(**answer, (**answer)->image);
}

std::optional<fw::AssetResult<fw::RenderImage>> load_drawn_image(const ImageOrigin& origin,
                                                                 float width, float height,
                                                                 fw::ObjectFit fit,
                                                                 fw::Window& window, fw::App& app) {
  // A box of no size asks for the smallest load, not for a picture of it.
  if (!(width > 0 && height > 0)) return load_image_asset(origin, width, height, window, app);
  const float scale = window.scale_factor();
  const fw::DrawnImage box{fw::device_pixels(width, scale), fw::device_pixels(height, scale), fit};
  auto answer = load_sized(origin, width, height, box, window, app);
  if (!answer) return std::nullopt;
  if (!answer->has_value()) return std::unexpected(answer->error());
  const std::shared_ptr<const LoadedPicture>& held = **answer;
  const LoadedPicture& loaded = *held;
  if (loaded.fitted && loaded.box == box) return of_load(held, loaded.fitted);
  if (fw::made_for(*loaded.image, box) || fw::fit_enlarges(*loaded.image, box)) {
    return of_load(held, loaded.image);
  }
  // Another box asked first: this one's picture is made from the shared one, which shows
  // meanwhile.
  if (auto made = fw::use_fitted_picture(window, app, loaded.image, box); made && *made) {
    return *made;
  }
  return of_load(held, loaded.image);
}

namespace {

// The image element of `origin` at `width` × `height` under `fit`; `made_for_box`: its pictures
// are made for its box off the UI thread.
fw::LoadedImg sized_element(ImageOrigin origin, float width, float height, bool made_for_box,
                            fw::ObjectFit fit = fw::ObjectFit::Contain) {
  const auto id = static_cast<std::int64_t>(origin_hash(origin) & 0x7fffffffffffffffull);
  fw::LoadedImg image =
      fw::LoadedImg(fw::ElementId("image", id), [origin = std::move(origin), width, height,
                                                 made_for_box, fit](fw::Window& w, fw::App& a) {
        return made_for_box ? load_drawn_image(origin, width, height, fit, w, a)
                            : load_image_asset(origin, width, height, w, a);
      }).object_fit(fit);
  image.w(fw::px(width)).h(fw::px(height));
  if (made_for_box) return std::move(image).fit_off_thread();
  return image;
}

}  // namespace

fw::LoadedImg image_element_sized(ImageOrigin origin, float width, float height) {
  return sized_element(std::move(origin), width, height, false);
}

namespace {

// The view of one sized picture; a changed origin, size or colour matrix gets a new view.
struct SizedImageBox {
  SizedImageView look;
  fw::AnyElement render(fw::Window&, fw::Context<SizedImageBox>&) {
    // Made for its box off the UI thread: a cover scrolled by is copied, never stretched.
    auto image = sized_element(look.origin, look.width, look.height, true, look.fit);
    if (look.fill_parent) image.w(fw::percent(100)).h(fw::percent(100));
    if (look.matrix) return fw::AnyElement(std::move(image).color_matrix(*look.matrix));
    return fw::AnyElement(std::move(image));
  }
};

bool same_look(const SizedImageView& a, const SizedImageView& b) {
  return a.width == b.width && a.height == b.height && a.fill_parent == b.fill_parent &&
         a.matrix == b.matrix && a.fit == b.fit && same_origin(a.origin, b.origin);
}

}  // namespace

fw::AnyElement SizedImageView::render(fw::Window& window, fw::App& app) && {
  fw::StyleRefinement box;
  box.width = fill_parent ? fw::percent(100) : fw::px(width);
  box.height = fill_parent ? fw::percent(100) : fw::px(height);
  const auto id = static_cast<std::int64_t>(origin_hash(origin) & 0x7fffffffffffffffull);
  const fw::ElementId key("image-view", id);
  // Kept as plain element state, not keyed state: what draws the picture does not depend on it.
  bool made = false;
  auto view = window.with_element_state<fw::Entity<SizedImageBox>>(
      key, [&](std::optional<fw::Entity<SizedImageBox>> kept, fw::Window&) {
        if (!kept || !same_look(kept->read(app).look, *this)) {
          if (kept) fw::stop_render_alone(app, kept->id());
          kept.emplace(app.new_entity<SizedImageBox>(SizedImageBox{std::move(*this)}));
          fw::render_alone(app, kept->id());
          made = true;
        }
        fw::Entity<SizedImageBox> copy = *kept;
        return std::pair<fw::Entity<SizedImageBox>, fw::Entity<SizedImageBox>>(std::move(copy),
                                                                               std::move(*kept));
      });
  if (made) {
    window.on_element_state_drop<fw::Entity<SizedImageBox>>(
        key, [id = view.id()](fw::App& a) { fw::stop_render_alone(a, id); });
  }
  return fw::AnyElement(fw::AnyView(view).cached(box));
}

}  // namespace vorl::components
