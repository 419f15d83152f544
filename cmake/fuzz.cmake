# Fuzzing build: every library is built with the address and undefined-behaviour sanitizers and
# instrumented for libFuzzer; scripts/fuzz configures it in build-fuzz/ with clang 16 or later.
# Only clang: g++ offers no edge coverage libFuzzer takes (its trace-pc is refused), and without
# it the fuzzer searches blind.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELPRA_BUILD_FUZZ needs clang (16 or later) with libFuzzer "
                      "(libclang-rt-NN-dev); scripts/fuzz sets it up")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
set(VELPRA_FUZZ_MAIN -fsanitize=fuzzer)
