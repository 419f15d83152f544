// g++ traces floating-point comparisons as well, and libFuzzer's runtime has no hooks for them:
// they are not needed for its search, so they do nothing.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
