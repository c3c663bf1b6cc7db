// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the editor beside a bare window of the same size: launches the two probes in turn,
// times each from just before the launch until its window was painted, and takes each one's peak
// resident memory from the kernel's account of the finished child.

#include "BenchReport.h"

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

struct Launch
{
    double millisToPaint;
    double cpuMillis; // the whole run's, to the exit: what a busy machine does not inflate
    double peakMegabytes;
};

double millisOf(const timeval& time)
{
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) != 0;)
    {
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    return text;
}

std::optional<Launch> launch(const char* program)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;

    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0)
    {
        close(fds[0]);
        return std::nullopt;
    }

    const auto output = readAll(fds[0]);
    close(fds[0]);

    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;

    const auto marker = output.find("painted-at-ns ");
    if (marker == std::string::npos)
        return std::nullopt;
    const auto paintedAt = Clock::time_point(std::chrono::nanoseconds(std::atoll(output.c_str() + marker + 14)));

    return Launch {std::chrono::duration<double, std::milli>(paintedAt - started).count(),
                   millisOf(usage.ru_utime) + millisOf(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

struct Series
{
    const char* program;
    std::vector<double> millis;
    std::vector<double> cpuMillis;
    std::vector<double> megabytes;

    bool addRun()
    {
        const auto run = launch(program);
        if (run)
        {
            millis.push_back(run->millisToPaint);
            cpuMillis.push_back(run->cpuMillis);
            megabytes.push_back(run->peakMegabytes);
        }
        return run.has_value();
    }
};
} // namespace

// The editor's first frame within 5 % of what the framework alone takes for the window.
constexpr double timeGoal = 1.05;

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string timeRow = "start-up: launch to first paint of the window";
    const std::string memoryRow = "start-up: peak resident memory";

    Series bare {PENTRIX_BARE_PROBE, {}, {}, {}};
    Series editor {PENTRIX_EDITOR_PROBE, {}, {}, {}};

    // One uncounted launch each brings both programs and the libraries into the page cache.
    bool ok = bare.addRun() && editor.addRun();
    bare = {bare.program, {}, {}, {}};
    editor = {editor.program, {}, {}, {}};

    // Alternating, and swapping which goes first, spreads any drift in the machine's load evenly.
    for (int i = 0; ok && i < runs; ++i)
        ok = (i % 2 == 0) ? bare.addRun() && editor.addRun() : editor.addRun() && bare.addRun();

    if (!ok)
    {
        const auto why = "a probe did not paint its window (is there a display?)";
        bench::printFailure(timeRow, why, bench::format("<= %.2f x bare window", timeGoal));
        bench::printFailure(memoryRow, why, "<= 2 x bare window");
        return 1;
    }

    const double editorTime = bench::median(editor.millis);
    const double bareTime = bench::median(bare.millis);
    const double editorMemory = bench::median(editor.megabytes);
    const double bareMemory = bench::median(bare.megabytes);
    std::fprintf(stderr, "launch to paint, ms, and CPU time, ms (editor / bare):\n");
    for (std::size_t i = 0; i < editor.millis.size(); ++i)
        std::fprintf(stderr, "  %8.1f  %8.1f    %6.1f  %6.1f\n", editor.millis[i], bare.millis[i], editor.cpuMillis[i],
                     bare.cpuMillis[i]);

    // Each launch against the bare one beside it: the machine's drift between rounds cancels out, and
    // the quartiles show how far one round's figure can be trusted.
    std::vector<double> pairedRatios;
    for (std::size_t i = 0; i < editor.millis.size(); ++i)
        pairedRatios.push_back(editor.millis[i] / bare.millis[i]);
    bench::printRow(
        timeRow,
        bench::format("%.1f ms; CPU to exit %.1f ms (median of %d); launch by launch %.2f x bare, quartiles %.2f-%.2f",
                      editorTime, bench::median(editor.cpuMillis), runs, bench::median(pairedRatios),
                      bench::quantile(pairedRatios, 0.25), bench::quantile(pairedRatios, 0.75)),
        bench::format("bare 600x650 window: %.1f ms; CPU to exit %.1f ms", bareTime, bench::median(bare.cpuMillis)),
        bench::format("<= %.2f x bare (%.1f ms)", timeGoal, timeGoal * bareTime), editorTime <= timeGoal * bareTime);
    bench::printRow(memoryRow, bench::format("%.1f MiB (median of %d)", editorMemory, runs),
                    bench::format("bare 600x650 window: %.1f MiB", bareMemory),
                    bench::format("<= 2 x bare (%.1f MiB)", 2.0 * bareMemory), editorMemory <= 2.0 * bareMemory);
    return 0;
}
