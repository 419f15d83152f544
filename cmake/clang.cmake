# Building with clang (16 or later) against Debian's libstdc++ 12.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "Velpra needs clang 16 or later (std::expected)")
endif()
# libstdc++ 12 offers std::expected only when concepts report the C++20 level; clang implements
# what it needs from 16 on but reports that level only from 19 on.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options(-Wno-macro-redefined -Wno-builtin-macro-redefined -D__cpp_concepts=202002L)
endif()
# Pragmas that quiet g++-only warnings are left alone.
add_compile_options(-Wno-unknown-warning-option)
