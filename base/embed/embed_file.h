#pragma once
// Files compiled into read-only data as they are, read in place without copying. A source file
// names each file once at namespace scope with VELPRA_EMBED_FILE(symbol, "path under assets/"),
// and its CMakeLists lists the same files with velpra_embed_files (cmake/velpra.cmake), which
// gives the source the assets folder and rebuilds it when one of them changes.

#include <cstdint>
#include <span>
#include <string_view>

// clang-format off
#define VELPRA_EMBED_FILE(sym, file)                                   \
  __asm__(".section .rodata\n"                                         \
          ".balign 16\n"                                               \
          ".global " #sym "_begin\n" #sym "_begin:\n"                  \
          ".incbin \"" VELPRA_ASSETS_DIR "/" file "\"\n"               \
          ".global " #sym "_end\n" #sym "_end:\n"                      \
          ".previous\n");                                              \
  extern "C" const std::uint8_t sym##_begin[];                         \
  extern "C" const std::uint8_t sym##_end[];
// clang-format on

// The bytes of an embedded file.
#define VELPRA_EMBEDDED_BYTES(sym) (::std::span<const ::std::uint8_t>(sym##_begin, sym##_end))
// The bytes of an embedded text file as text.
#define VELPRA_EMBEDDED_TEXT(sym)                                        \
  (::std::string_view(reinterpret_cast<const char*>(sym##_begin),        \
                      static_cast<::std::size_t>(sym##_end - sym##_begin)))
