#pragma once

#include <string>

// The tests' data folder. Each test program links a generated definition holding its checkout's
// path, so the test sources themselves compile the same in every checkout and the compiler cache
// can share them.
const char* velpra_testdata_dir();

#define VELPRA_TESTDATA_DIR std::string(velpra_testdata_dir())
