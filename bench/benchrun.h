#pragma once

#include <benchmark/benchmark.h>

// What BENCHMARK_MAIN does, for benchmark programs whose main first sets up
// what the benchmarks need (an application object, fixtures, a folder).
inline int RunBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
