# Fuzzing build: every library is instrumented for libFuzzer and built with the address and
# undefined-behaviour sanitizers. Configure a separate build folder for it, for example
#   CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DVELPRA_BUILD_FUZZ=ON \
#     -DVELPRA_BUILD_TESTS=OFF -DVELPRA_BUILD_BENCH=OFF
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VELPRA_BUILD_FUZZ needs clang 16 or later (libFuzzer, std::expected)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
# libstdc++ 12 offers std::expected only when concepts report the C++20 level; clang implements
# what it needs from 16 on but reports that level only from 19 on.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options(-Wno-macro-redefined -Wno-builtin-macro-redefined -D__cpp_concepts=202002L)
endif()
