#pragma once
// Whole processes timed from outside, as the benchmarks compare them.

#include <string>
#include <vector>

namespace benchnative {

struct Run {
    double wall = 0, cpu = 0, peakMiB = 0; // seconds, seconds, MiB
    int status = 0;                        // exit status, or 128 + the signal
};

// Runs `argv` to its end, its output thrown away.
Run runProcess(const std::vector<std::string>& argv);

double median(std::vector<double> v);

// A copy of a data folder as the program left it: the files' modification
// times kept. A plain copy gives them new times, and the program then cannot
// trust the index files it sealed against their tables: it rebuilds them at
// the first open for writing, or reads without them.
void copyFolder(const std::string& from, const std::string& to);

} // namespace benchnative
