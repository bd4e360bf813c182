// Entry point of the client benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
