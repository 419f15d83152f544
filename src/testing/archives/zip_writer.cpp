/*
 * Writes test archives through libzip and can then falsify an entry's declared size directly in
 * the file's bytes.
 */
#include "src/testing/archives/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>

namespace velpra::archives::testing {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int code = 0;
  // Truncating drops the entries of an archive already at this path.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr) << code;
  for (const ZipEntry& e : entries) {
    const zip_flags_t enc = e.cp437 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
    zip_int64_t index = 0;
    if (e.folder) {
      index = zip_dir_add(za, e.name.c_str(), enc);
    } else {
      // The source only points at the entry's bytes, which libzip reads in zip_close, so `entries`
      // must stay unchanged until then.
      zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
      ASSERT_NE(src, nullptr);
      index = zip_file_add(za, e.name.c_str(), src, enc);
      // libzip takes over the source only when adding succeeds.
      if (index < 0) zip_source_free(src);
    }
    ASSERT_GE(index, 0) << zip_strerror(za);
    const auto i = static_cast<zip_uint64_t>(index);
    ASSERT_EQ(zip_set_file_compression(za, i, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1), 0);
    if (e.encrypt) {
      ASSERT_EQ(zip_file_set_encryption(za, i, ZIP_EM_AES_128, "secret"), 0) << zip_strerror(za);
    }
    if (e.symlink) {
      // The upper 16 bits hold the Unix mode; 0120000 marks a symlink.
      ASSERT_EQ(zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, 0120777u << 16), 0);
    }
  }
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

void patch_declared_size(const std::filesystem::path& path, std::string_view name,
                         std::uint32_t size) {
  std::string bytes;
  {
    // The inner block closes the file before it is rewritten below.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // ZIP numbers are little-endian: 0x01020304 is stored as 04 03 02 01.
  const auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  const auto get16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  int patched = 0;
  // A central header has 46 fixed bytes before its name, a local one 30. The name's length and
  // text are compared too, so "a" does not match "ab".
  for (std::size_t pos = 0; pos + 46 <= bytes.size(); ++pos) {
    if (bytes.compare(pos, 4, "PK\3\4") == 0 && get16(pos + 26) == name.size() &&
        bytes.compare(pos + 30, name.size(), name) == 0) {
      put32(pos + 22);
      ++patched;
    } else if (bytes.compare(pos, 4, "PK\1\2") == 0 && get16(pos + 28) == name.size() &&
               bytes.compare(pos + 46, name.size(), name) == 0) {
      put32(pos + 24);
      ++patched;
    }
  }
  // One local and one central header must match; otherwise the file stays untouched.
  ASSERT_EQ(patched, 2) << name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace velpra::archives::testing
