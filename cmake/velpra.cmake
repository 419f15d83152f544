# Each layer is one static library made of the .cpp files under its folders; the *_test.cpp files
# beside them make one test program per layer. Globbing keeps a new module to a new file.

# A cold build (CI, a new machine) is mostly the same headers parsed again for each file, so each
# target compiles its files in batches of VELPRA_UNITY_BATCH_SIZE (a unity build) and each test
# program parses the headers nearly every test includes once (a precompiled header).
# In a batch, files share one translation unit: two files may not define the same name in an
# anonymous namespace, and a `using` reaches the files after it. Rename such a helper, or leave
# the file out of the batches: list it under NO_UNITY in its layer's velpra_layer call (a path or
# a glob relative to that CMakeLists.txt, e.g. payloads/*.cpp). -DVELPRA_UNITY_BUILD=OFF compiles
# file by file, which also shows a file that compiles only thanks to an earlier one's includes.
set(VELPRA_TEST_PCH
  <gmock/gmock.h> <gtest/gtest.h> <fmt/format.h> <algorithm> <cstdint> <expected> <filesystem>
  <functional> <map> <memory> <optional> <string> <string_view> <vector>)

function(velpra_unity target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${VELPRA_UNITY_BUILD}
    UNITY_BUILD_BATCH_SIZE ${VELPRA_UNITY_BATCH_SIZE})
endfunction()

# velpra_layer(NAME DIRS dir... [EXCLUDE regex] [LIBS lib...] [NO_UNITY file-or-glob...])
function(velpra_layer name)
  cmake_parse_arguments(L "" "EXCLUDE" "DIRS;LIBS;NO_UNITY" ${ARGN})
  set(sources)
  set(tests)
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  set(all_sources ${sources})
  foreach(f ${sources})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    endif()
  endforeach()
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/testing/")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(sources ${stub})
  endif()
  foreach(pattern ${L_NO_UNITY})
    file(GLOB matched ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    set_source_files_properties(${matched} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  add_library(${name} STATIC ${sources})
  velpra_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC fmt::fmt ${L_LIBS})
  if(VELPRA_BUILD_TESTS AND tests)
    # Test helpers live in any testing/ folder of the layer.
    set(helpers)
    foreach(f ${all_sources})
      if(f MATCHES "/testing/" AND NOT f MATCHES "_test\\.cpp$")
        list(APPEND helpers ${f})
      endif()
    endforeach()
    add_executable(${name}_tests ${tests} ${helpers})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
    velpra_unity(${name}_tests)
    target_precompile_headers(${name}_tests PRIVATE ${VELPRA_TEST_PCH})
    # The data folder's path is compiled in one generated file (base/testing/testdata_dir.h), not
    # passed as a definition to every test source, which would keep the compiler cache from
    # sharing them between checkouts.
    set(testdata ${PROJECT_BINARY_DIR}/generated/testdata_dir.cpp)
    file(CONFIGURE OUTPUT ${testdata}
      CONTENT "const char* velpra_testdata_dir() { return \"${PROJECT_SOURCE_DIR}/tests/data\"; }\n")
    target_sources(${name}_tests PRIVATE ${testdata})
    set_source_files_properties(${testdata} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
      SKIP_PRECOMPILE_HEADERS ON)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# velpra_embed_files(SOURCE file.cpp FILES path...): the source's VELPRA_EMBED_FILE lines
# (base/embed/embed_file.h) read these files, named by their paths under assets/, into read-only
# data; the source is rebuilt when one of them changes. Call it in the CMakeLists of the folder
# whose target compiles the source.
function(velpra_embed_files)
  cmake_parse_arguments(E "" "SOURCE" "FILES" ${ARGN})
  list(TRANSFORM E_FILES PREPEND ${PROJECT_SOURCE_DIR}/assets/)
  set_source_files_properties(${E_SOURCE} PROPERTIES
    COMPILE_DEFINITIONS VELPRA_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets"
    OBJECT_DEPENDS "${E_FILES}")
endfunction()
