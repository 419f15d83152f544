// JPEG scanlines through libjpeg (the same libjpeg-turbo as TurboJPEG, whose whole-picture call
// has no way to stop after some rows). Its errors jump back with longjmp, so every call into it
// sits in a function of its own whose frame holds nothing with a destructor.

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/images/internal.h"

namespace velpra::images::detail {

namespace {

struct JpegErrors {
  jpeg_error_mgr manager{};  // first, so libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf jump{};
  char text[JMSG_LENGTH_MAX] = {};
  bool ended_early = false;
};

[[noreturn]] void jump_on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->text);
  std::longjmp(errors->jump, 1);
}

// Warnings still give whole rows (TurboJPEG lets them pass too), except a file cut short, whose
// missing rows libjpeg fills with grey.
void note_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegErrors*>(info->err)->ended_early = true;
  }
}

class JpegRows final : public RowSource {
 public:
  JpegRows() {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = jump_on_error;
    errors_.manager.emit_message = note_message;
  }
  ~JpegRows() override {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  JpegRows(const JpegRows&) = delete;
  JpegRows& operator=(const JpegRows&) = delete;

  Result<void> start(Bytes bytes, std::uint64_t budget, std::uint32_t eighths) {
    if (!read_header(bytes, eighths)) return failure();
    // A JPEG of several scans (a progressive one above all) keeps the coefficients of the whole
    // picture while it decodes: they stay within the budget, as a whole decode's pixels do.
    if (multiple_scans_ && coefficient_bytes() > budget) {
      return std::unexpected(CodecError{
          CodecErrorKind::TooLarge, ImageFormat::Jpeg,
          "the coefficients of " + std::to_string(info_.image_width) + " x " +
              std::to_string(info_.image_height) + " pixels need more than the " +
              byte_text(budget) + " allowed"});
    }
    if (!start_decompress()) return failure();
    return {};
  }

  bool buffers_whole_picture() const override { return info_.progressive_mode != 0; }
  std::uint32_t row_width() const override { return info_.output_width; }

  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    if (!skip_scanlines(rows)) return failure();
    if (errors_.ended_early) return ends_early(ImageFormat::Jpeg);
    return {};
  }

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    if (!read_scanlines(out, rows)) return failure();
    if (errors_.ended_early) return ends_early(ImageFormat::Jpeg);
    if (cmyk_) cmyk_to_rgba({out, std::size_t{rows} * info_.output_width * 4}, false);
    return {};
  }

 private:
  bool read_header(Bytes bytes, std::uint32_t eighths) {
    if (setjmp(errors_.jump) != 0) return false;
    jpeg_create_decompress(&info_);
    created_ = true;
    jpeg_mem_src(&info_, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info_, TRUE);
    multiple_scans_ = jpeg_has_multiple_scans(&info_) != 0;
    cmyk_ = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    info_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
    info_.scale_num = eighths;
    info_.scale_denom = 8;
    return true;
  }

  bool start_decompress() {
    if (setjmp(errors_.jump) != 0) return false;
    jpeg_start_decompress(&info_);
    return true;
  }

  // The whole-picture coefficient buffer as libjpeg sizes it: each component's blocks, rounded
  // up to whole sampling units.
  std::uint64_t coefficient_bytes() const {
    std::uint64_t bytes = 0;
    for (int c = 0; c < info_.num_components; ++c) {
      const jpeg_component_info& component = info_.comp_info[c];
      const auto round_up = [](std::uint64_t blocks, int factor) {
        const auto unit = static_cast<std::uint64_t>(factor > 0 ? factor : 1);
        return (blocks + unit - 1) / unit * unit;
      };
      bytes += round_up(component.width_in_blocks, component.h_samp_factor) *
               round_up(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 *
               sizeof(JCOEF);
    }
    return bytes;
  }

  bool read_scanlines(std::uint8_t* out, std::uint32_t rows) {
    if (setjmp(errors_.jump) != 0) return false;
    const std::size_t stride = std::size_t{info_.output_width} * 4;
    std::uint32_t done = 0;
    while (done < rows) {
      JSAMPROW pointers[16];
      const std::uint32_t ask = std::min<std::uint32_t>(rows - done, 16);
      for (std::uint32_t i = 0; i < ask; ++i) pointers[i] = out + (done + i) * stride;
      const JDIMENSION got = jpeg_read_scanlines(&info_, pointers, ask);
      if (got == 0) {
        errors_.ended_early = true;  // a memory source never suspends: the data ran out
        return true;
      }
      done += got;
    }
    return true;
  }

  // libjpeg-turbo 2.1 gives wrong rows after a skip that begins inside a row of MCUs, follows
  // another skip and reaches the end of that MCU row (seen on grey pictures): the rows up to the
  // end of the MCU row are decoded instead, and only whole MCU rows are skipped.
  bool skip_scanlines(std::uint32_t rows) {
    const auto unit = static_cast<std::uint32_t>(info_.max_v_samp_factor) *
                      static_cast<std::uint32_t>(info_.min_DCT_scaled_size);
    const std::uint32_t into = unit == 0 ? 0 : info_.output_scanline % unit;
    if (into != 0 && rows >= unit - into) {
      if (!discard_scanlines(unit - into)) return false;
      if (errors_.ended_early) return true;
      rows -= unit - into;
    }
    if (rows == 0) return true;
    return skip_whole_rows(rows);
  }

  // Apart from skip_scanlines, whose count changes before this jump point and so could come back
  // from a longjmp clobbered.
  bool skip_whole_rows(std::uint32_t rows) {
    if (setjmp(errors_.jump) != 0) return false;
    if (jpeg_skip_scanlines(&info_, rows) != rows) errors_.ended_early = true;
    return true;
  }

  bool discard_scanlines(std::uint32_t rows) {
    scratch_.resize(std::size_t{info_.output_width} * 4);
    if (setjmp(errors_.jump) != 0) return false;
    for (std::uint32_t done = 0; done < rows; ++done) {
      JSAMPROW row = scratch_.data();
      if (jpeg_read_scanlines(&info_, &row, 1) == 0) {
        errors_.ended_early = true;
        return true;
      }
    }
    return true;
  }

  std::unexpected<CodecError> failure() const {
    return corrupt(ImageFormat::Jpeg, errors_.text[0] != 0 ? std::string(errors_.text)
                                                           : std::string("the decoder failed"));
  }

  jpeg_decompress_struct info_{};
  JpegErrors errors_;
  bool created_ = false;
  bool cmyk_ = false;
  bool multiple_scans_ = false;
  std::vector<std::uint8_t> scratch_;  // a row of skipped scanlines that are decoded
};

}  // namespace

Result<std::unique_ptr<RowSource>> jpeg_rows(Bytes bytes, const DecodeOptions& options,
                                             std::uint32_t eighths) {
  auto rows = std::make_unique<JpegRows>();
  if (auto started = rows->start(bytes, options.byte_budget, std::clamp(eighths, 1u, 8u));
      !started) {
    return std::unexpected(started.error());
  }
  return std::unique_ptr<RowSource>(std::move(rows));
}

}  // namespace velpra::images::detail
