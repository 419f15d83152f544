# Fuzzing build: every library is built with the address and undefined-behaviour sanitizers and
# instrumented for libFuzzer. Configure a separate build folder for it, for example
#   cmake -S . -B build-fuzz -G Ninja -DVELPRA_BUILD_FUZZ=ON -DVELPRA_BUILD_TESTS=OFF \
#     -DVELPRA_BUILD_BENCH=OFF
# With clang (16 or later) the instrumentation is clang's own; with g++ it is the edge and
# comparison tracing g++ offers, linked with libFuzzer's runtime from libclang-rt-NN-dev.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "VELPRA_BUILD_FUZZ needs clang 16 or later (std::expected)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(VELPRA_FUZZ_MAIN -fsanitize=fuzzer)
  # libstdc++ 12 offers std::expected only when concepts report the C++20 level; clang
  # implements what it needs from 16 on but reports that level only from 19 on.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options(-Wno-macro-redefined -Wno-builtin-macro-redefined
                        -D__cpp_concepts=202002L)
  endif()
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  file(GLOB runtimes /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
  if(NOT runtimes)
    message(FATAL_ERROR "VELPRA_BUILD_FUZZ with g++ needs libFuzzer's runtime (libclang-rt-NN-dev)")
  endif()
  list(SORT runtimes COMPARE NATURAL ORDER DESCENDING)
  list(GET runtimes 0 runtime)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fsanitize-coverage=trace-cmp)
  add_link_options(-fsanitize=address,undefined)
  set(VELPRA_FUZZ_MAIN ${runtime})
else()
  message(FATAL_ERROR "VELPRA_BUILD_FUZZ needs clang or g++")
endif()
