// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every benchmark program shares: order statistics over samples, and the rows of the one
// summary table that tools/run-benchmarks.sh gathers from their standard output.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench
{
/** The q-quantile (0 to 1) of the samples by nearest rank; NaN for none. */
inline double quantile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return std::nan("");

    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

inline double median(std::vector<double> samples)
{
    return quantile(std::move(samples), 0.5);
}

template <typename... Args> std::string format(const char* pattern, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof(text), pattern, args...);
    return text;
}

/** One row of the table; the other output of a program is for its log. */
inline void printRow(const std::string& what, const std::string& figure, const std::string& reference,
                     const std::string& goal, bool met)
{
    std::printf("ROW|%s|%s|%s|%s|%s\n", what.c_str(), figure.c_str(), reference.c_str(), goal.c_str(),
                met ? "PASS" : "MISS");
    std::fflush(stdout);
}

/** A row for a measurement that could not be taken. */
inline void printFailure(const std::string& what, const std::string& why, const std::string& goal)
{
    printRow(what, "not measured: " + why, "-", goal, false);
}
} // namespace bench
