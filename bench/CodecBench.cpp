// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the SysEx codec for each dump, beside the rate at which the MIDI wire can carry
// that dump; and the cost of loading and saving a preset file, beside reading and writing the same
// bytes without parsing or building XML, also for the files that cost the reader most.

#include "BenchReport.h"
#include "PresetDocument.h"
#include "PresetDumps.h"
#include "PresetFile.h"
#include "PresetFileShapes.h"
#include "PresetFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <utility>
#include <vector>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
// Main registers each benchmark under a name such as "encode/PresetDump" and runs them all through
// KeepingReporter, which keeps the results by that name. The report functions then look the same
// names up, compare the figures with a goal and print one table row each, so a name changed in one
// place must change in the other. The benchmarks get plain pointers to the entries of dumps() and
// of ShapeFiles, which therefore have to outlive the run. Input is prepared before each timed
// loop, and files live in temporary folders that their owners delete.
juce::Array<Preset> somePresets()
{
    // The fixed seed gives every call the same random sequence, so separate benchmarks, and the
    // sizes worked out afterwards, are based on the same presets.
    juce::Random random(9);
    return fixtures::randomPresets(random);
}

// How each dump is built and read back.
struct Dump
{
    SysexCodec::Bytes (*encode)(const juce::Array<Preset>&);
    // Stores into the array it is given instead of returning one. Like encode it is a plain
    // function pointer, so the entries can only be lambdas without captures.
    void (*decode)(const SysexCodec::Bytes&, juce::Array<Preset>&);
};

// The list is a local static, built once and kept until the program ends: main hands out addresses
// of its entries and later walks the same list again for the reports.
const std::vector<std::pair<std::string, Dump>>& dumps()
{
    static const std::vector<std::pair<std::string, Dump>> all {
        {"PresetDump",
         {[](const juce::Array<Preset>& presets) { return PresetDumps::encodePresetDump(presets.getReference(4), 4); },
          [](const SysexCodec::Bytes& bytes, juce::Array<Preset>& presets)
          { benchmark::DoNotOptimize(PresetDumps::storeDump(bytes.data(), bytes.size(), presets)); }}},
        {"AllPresetsDump",
         {[](const juce::Array<Preset>& presets) { return PresetDumps::encodeAllPresetsDump(presets); },
          [](const SysexCodec::Bytes& bytes, juce::Array<Preset>& presets)
          { PresetDumps::storeDump(bytes.data(), bytes.size(), presets); }}},
        {"ConfigDump",
         {[](const juce::Array<Preset>& presets) { return PresetDumps::encodeConfigDump(presets); },
          [](const SysexCodec::Bytes& bytes, juce::Array<Preset>& presets)
          { PresetDumps::storeDump(bytes.data(), bytes.size(), presets); }}},
    };
    return all;
}

// One iteration builds one dump, so the items per second that the library derives from the count
// below are dumps per second, the figure perSecond() returns.
void encodeDump(benchmark::State& state, const Dump* dump)
{
    const auto presets = somePresets();
    for (auto _ : state)
        benchmark::DoNotOptimize(dump->encode(presets));
    state.SetItemsProcessed(state.iterations());
}

void decodeDump(benchmark::State& state, const Dump* dump)
{
    // Encoded once, outside the loop, so that only the decoding is timed.
    const auto bytes = dump->encode(somePresets());
    auto presets = somePresets();
    for (auto _ : state)
    {
        dump->decode(bytes, presets);
        // decode returns nothing, so this makes the compiler treat the stores into presets as
        // seen; without it they could be dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

//==============================================================================
/** A folder of its own holding a preset file, removed with it. */
struct PresetFileFolder
{
    // The folder gets a name not yet in use, so two of these objects, or one left over from a
    // broken-off run, do not share files.
    PresetFileFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("pentrix-bench", ""))
    {
        folder.createDirectory();
        PresetFile::write(*PresetDocument::createPresetFile(somePresets()), file);
    }
    // Takes everything in the folder along, also the saved.xml that the saving benchmarks put
    // there.
    ~PresetFileFolder() { folder.deleteRecursively(); }

    juce::File folder;
    // Built from folder, so it has to stay declared after it: members are initialised in order of
    // declaration.
    juce::File file {folder.getChildFile("presets.xml")};
};

void loadPresetFile(benchmark::State& state)
{
    const PresetFileFolder files;
    for (auto _ : state)
    {
        // Declared inside the loop, so freeing the XML tree counts towards the time of a load.
        std::unique_ptr<juce::XmlElement> document;
        PresetFile::read(files.file, document);
        benchmark::DoNotOptimize(PresetDocument::readPresets(*document));
    }
}

void readFileBytes(benchmark::State& state)
{
    const PresetFileFolder files;
    juce::MemoryBlock bytes;
    for (auto _ : state)
    {
        files.file.loadFileAsData(bytes);
        benchmark::DoNotOptimize(bytes.getData());
    }
}

void savePresetFile(benchmark::State& state)
{
    const PresetFileFolder files;
    const auto presets = somePresets();
    const auto target = files.folder.getChildFile("saved.xml");
    // The XML is built anew in each iteration, because its cost is part of a save; the presets and
    // the target are prepared outside.
    for (auto _ : state)
        benchmark::DoNotOptimize(PresetFile::write(*PresetDocument::createPresetFile(presets), target).wasOk());
}

// Written as a preset file is: into a temporary file, synced to the disk, then swapped in.
void writeFileBytes(benchmark::State& state)
{
    const PresetFileFolder files;
    juce::MemoryBlock bytes;
    files.file.loadFileAsData(bytes);
    const auto target = files.folder.getChildFile("saved.xml");
    for (auto _ : state)
    {
        // JUCE places the temporary file beside its target, so swapping it in does not have to
        // copy between volumes.
        juce::TemporaryFile temporary(target);
        {
            // The inner scope closes the stream before the swap, as a file still open cannot be
            // moved on every platform.
            juce::FileOutputStream out(temporary.getFile());
            out.write(bytes.getData(), bytes.getSize());
            out.flush();
        }
        benchmark::DoNotOptimize(temporary.overwriteTargetFileWithTemporary());
    }
}

/** The costliest shapes up to the size limit, each in a file: what is refused at the limit, and
    the largest file that still loads. */
struct ShapeFiles
{
    ShapeFiles()
        : folder(
              juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("pentrix-shapes", ""))
    {
        folder.createDirectory();
        const auto presets = somePresets();
        auto shapes = presetshapes::worstAtTheLimit(presets);
        // 1 + 9 * 11 = 100 elements are counted as already present, so maxElements - 100 are added
        // to land exactly on the limit. If the layout of a preset file changes, this sum must
        // follow.
        const auto elementsInAFile = static_cast<std::size_t>(1 + 9 * 11);
        shapes.push_back({"largest-that-loads",
                          presetshapes::withExtraElements(presets, static_cast<std::size_t>(PresetFile::maxElements) -
                                                                       elementsInAFile)});
        for (const auto& shape : shapes)
        {
            const auto file = folder.getChildFile(juce::String(shape.name) + ".xml");
            file.replaceWithData(shape.bytes.data(), shape.bytes.size());
            files.emplace_back(shape.name, file);
        }
    }
    ~ShapeFiles() { folder.deleteRecursively(); }

    juce::File folder;
    // Filled only in the constructor. Main passes pointers to these files to the benchmarks, so
    // the vector must not grow afterwards.
    std::vector<std::pair<std::string, juce::File>> files;
};

void loadShape(benchmark::State& state, const juce::File* file)
{
    // Outlives the loop so that the last iteration's message can choose the label below; a
    // successful read leaves it empty.
    juce::String error;
    for (auto _ : state)
    {
        std::unique_ptr<juce::XmlElement> document;
        error = PresetFile::read(*file, document).getErrorMessage();
        // A refused file may leave no document, and then the time covers the refusal alone.
        if (document != nullptr)
            benchmark::DoNotOptimize(PresetDocument::readPresets(*document));
        benchmark::DoNotOptimize(document.get());
    }
    // reportShape puts this label into its row, so the table tells which of the two was timed.
    state.SetLabel(error.isEmpty() ? "loaded" : "refused");
}

void readShapeBytes(benchmark::State& state, const juce::File* file)
{
    juce::MemoryBlock bytes;
    for (auto _ : state)
    {
        file->loadFileAsData(bytes);
        benchmark::DoNotOptimize(bytes.getData());
    }
}

//==============================================================================
/** Shows every run as the console reporter does (on standard error) and keeps its results. */
class KeepingReporter : public benchmark::ConsoleReporter
{
public:
    KeepingReporter() : ConsoleReporter(OO_Tabular)
    {
        // Standard output is left to the table rows, which are gathered from there.
        SetOutputStream(&std::cerr);
        SetErrorStream(&std::cerr);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // A run that failed is not kept, so has() is false for it and its report becomes a failure
        // row. A later run of the same name replaces the earlier one.
        for (const auto& run : runs)
            if (!run.error_occurred)
                kept[run.benchmark_name()] = run;
        ConsoleReporter::ReportRuns(runs);
    }

    bool has(const std::string& name) const { return kept.count(name) != 0; }

    // Callers check has() first, since at() throws for an unknown name. Without the counter the
    // rate is 0, which misses the goal.
    double perSecond(const std::string& name) const
    {
        const auto& counters = kept.at(name).counters;
        const auto found = counters.find("items_per_second");
        return found != counters.end() ? found->second.value : 0.0;
    }

    double microseconds(const std::string& name) const
    {
        const auto& run = kept.at(name);
        // The adjusted time is per iteration, in the run's own unit. For 2.5 ms the multipliers
        // are 1e6 and 1e3, giving 2.5 * 1e6 / 1e3 = 2500 us.
        return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
               benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    std::string label(const std::string& name) const { return kept.at(name).report_label; }

private:
    std::map<std::string, Run> kept;
};

// The codec is to cost nothing beside the wire: at least this many dumps in the time the wire
// carries one.
constexpr double codecGoalTimesWire = 1000.0;

void reportDump(const KeepingReporter& results, const std::string& name, std::size_t size)
{
    const auto what = "codec: " + name + " (" + std::to_string(size) + " bytes) encode / decode";
    const auto goal = bench::format("each >= %.0f x wire rate", codecGoalTimesWire);
    if (!results.has("encode/" + name) || !results.has("decode/" + name))
        return bench::printFailure(what, "the benchmark did not run", goal);

    // A byte takes 320 us on the wire: a dump of 100 bytes takes 32000 us, which is 31.25 dumps a
    // second, and the goal is then 31250.
    const double wirePerSecond = 1e6 / (320.0 * static_cast<double>(size));
    const double encode = results.perSecond("encode/" + name);
    const double decode = results.perSecond("decode/" + name);
    // The slower of the two directions decides whether the goal is met.
    bench::printRow(what, bench::format("%.2f M/s / %.2f M/s", encode / 1e6, decode / 1e6),
                    bench::format("MIDI wire: %.1f /s", wirePerSecond), goal,
                    std::min(encode, decode) >= codecGoalTimesWire * wirePerSecond);
}

void reportFile(const KeepingReporter& results, const std::string& what, const std::string& name,
                const std::string& reference, const std::string& referenceText)
{
    const std::string goal = "< 16 ms (one frame)";
    if (!results.has(name) || !results.has(reference))
        return bench::printFailure(what, "the benchmark did not run", goal);

    // Only this time is held against the goal, 16 ms being 16000 us; the reference is shown for
    // comparison.
    const double took = results.microseconds(name);
    bench::printRow(what, bench::format("%.1f us", took),
                    bench::format("%s: %.1f us", referenceText.c_str(), results.microseconds(reference)), goal,
                    took < 16000.0);
}

// Any file up to the size limit is loaded or refused within this time.
constexpr double worstFileGoalMs = 100.0;

void reportShape(const KeepingReporter& results, const std::string& shape, const juce::File& file)
{
    const auto what = "preset file of the worst shape: " + shape + " (" + std::to_string(file.getSize()) + " bytes)";
    const auto goal = bench::format("loaded or refused < %.0f ms", worstFileGoalMs);
    const auto name = "shape/load/" + shape, reference = "shape/read-bytes/" + shape;
    if (!results.has(name) || !results.has(reference))
        return bench::printFailure(what, "the benchmark did not run", goal);

    // Converted from microseconds, as the goal is in milliseconds.
    const double took = results.microseconds(name) / 1000.0;
    bench::printRow(what, bench::format("%s in %.2f ms", results.label(name).c_str(), took),
                    bench::format("reading the same bytes: %.2f ms", results.microseconds(reference) / 1000.0), goal,
                    took < worstFileGoalMs);
}
} // namespace

int main(int argc, char** argv)
{
    for (const auto& [name, dump] : dumps())
    {
        benchmark::RegisterBenchmark(("encode/" + name).c_str(), encodeDump, &dump);
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), decodeDump, &dump);
    }
    benchmark::RegisterBenchmark("file/load", loadPresetFile)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("file/read-bytes", readFileBytes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("file/save", savePresetFile)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("file/write-bytes", writeFileBytes)->Unit(benchmark::kMicrosecond);
    // Must live until the last reportShape: the benchmarks read these files through pointers, and
    // the report asks for their sizes.
    const ShapeFiles shapes;
    for (const auto& [shape, file] : shapes.files)
    {
        benchmark::RegisterBenchmark(("shape/load/" + shape).c_str(), loadShape, &file)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("shape/read-bytes/" + shape).c_str(), readShapeBytes, &file)
            ->Unit(benchmark::kMillisecond);
    }

    // Takes the library's own options from the command line. Benchmarks that a filter leaves out
    // end up as "did not run" rows.
    benchmark::Initialize(&argc, argv);
    KeepingReporter results;
    benchmark::RunSpecifiedBenchmarks(&results);
    benchmark::Shutdown();

    for (const auto& [name, dump] : dumps())
        reportDump(results, name, dump.encode(somePresets()).size());

    // Made only to learn the file's size, since the benchmarks' own folders are gone by now.
    const PresetFileFolder files;
    const auto fileSize = std::to_string(files.file.getSize());
    reportFile(results, "preset file: load (PresetFile::read + readPresets)", "file/load", "file/read-bytes",
               "reading its " + fileSize + " bytes");
    reportFile(results, "preset file: save (createPresetFile + PresetFile::write)", "file/save", "file/write-bytes",
               "writing the same bytes, synced and swapped in");
    for (const auto& [shape, file] : shapes.files)
        reportShape(results, shape, file);
    // A missed goal shows in its row, not in the exit code.
    return 0;
}
