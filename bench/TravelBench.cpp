// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping presets costs the message thread, beside a save to a file: the kept work's
// hand-over on each change, and an undo step after the largest file that loads.
#include "BenchReport.h"
#include "KeptWorkFolder.h"
#include "PresetDocument.h"
#include "PresetFile.h"
#include "PresetFileShapes.h"
#include "PresetRecovery.h"

#include <chrono>
#include <functional>

#include <malloc.h>

using namespace pentrix::protocol;
using namespace pentrix::core;
using namespace pentrix::app;

namespace
{
using Clock = std::chrono::steady_clock;

/** Microseconds per call of `work`, the median of `rounds` rounds of `calls` calls. */
double microsPerCall(int rounds, int calls, const std::function<void(int)>& work)
{
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            work(round * calls + i);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    return bench::median(samples);
}

juce::Array<Preset> somePresets()
{
    juce::Array<Preset> presets;
    for (int n = 1; n <= SysexCodec::numPresets; ++n)
    {
        Preset preset;
        for (int k = 1; k <= SysexCodec::numButtons; ++k)
            preset.buttons.add({k, 1 + (n + k) % 16, 10 * n + k});
        presets.add(preset);
    }
    return presets;
}

/** An undo and a redo of a cell edit, after loading `text`: microseconds per step. */
double undoStep(const std::string& text)
{
    std::unique_ptr<juce::XmlElement> document;
    if (PresetFile::parse(text.data(), text.size(), document).failed())
        return std::nan("");

    PresetStore store;
    store.load(PresetDocument::readContents(*document));
    for (int value = 1; value <= PresetStore::historyLimit; ++value)
        store.edit(0, PresetStore::Column::cc, value);
    return microsPerCall(15, 40,
                         [&store](int i)
                         {
                             if (i % 2 == 0)
                                 store.undo();
                             else
                                 store.redo();
                         });
}
/** Bytes the heap holds for the program now. */
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

/** What 100 undo steps of cell edits hold, in bytes: the store's heap after the edits less before. */
double historyBytes(const juce::Array<Preset>& presets)
{
    PresetStore store;
    store.loadKept(presets);
    store.undo();
    store.redo(); // the history's own containers are allocated
    const auto before = heapInUse();
    for (int value = 1; value <= PresetStore::historyLimit; ++value)
        store.edit(value % SysexCodec::numButtons, PresetStore::Column::cc, value);
    return static_cast<double>(heapInUse() - before);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto presets = somePresets();
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("pentrix-travel-bench", "", false);
    folder.createDirectory();

    // A save to disk, as the user's own action on the message thread.
    const auto saved = folder.getChildFile("saved.xml");
    const double save =
        microsPerCall(9, 20, [&](int) { PresetFile::write(*PresetDocument::createPresetFile(presets), saved); });

    // The kept work: what the message thread does on each change; the keeper's thread waits long
    // enough not to run during the measurement, then its own write (the most sets kept, flushed
    // to disk with the folder) is timed apart.
    {
        juce::Component panel;
        PresetStore store;
        PanelNotice notice;
        PresetRecovery recovery(panel, store, notice, folder.getChildFile("data"), 60000);
        store.loadKept(presets);
        const double handOver = microsPerCall(15, 200, [&](int) { recovery.storeChanged(); });
        // Twenty sets: a long session's worth.
        const std::vector<KeptWork::Set> most(20, KeptWork::Set {"id", 0, presets});
        const double write =
            microsPerCall(9, 20,
                          [&](int)
                          {
                              DurableFiles::replace(folder.getChildFile("written.xml"),
                                                    folder.getChildFile("written.xml.tmp"), KeptWork::writeSets(most));
                          });
        // A whole change as the message thread makes it: the cell's value into the store, an undo
        // step, and the kept work's hand-over, told by the store.
        int cell = 0;
        const double edit = microsPerCall(
            15, 200, [&](int i) { store.edit(i % SysexCodec::numButtons, PresetStore::Column::cc, 1 + ++cell % 127); });
        bench::printRow("a cell edit on the message thread: the store, its undo step, the kept work's hand-over",
                        bench::format("%.2f us", edit), "-", "< 1 ms", edit < 1000.0);
        bench::printRow("kept work: the message thread's part of a change",
                        bench::format("%.2f us (the write, on its own thread: %.2f ms)", handOver, write / 1000.0),
                        bench::format("preset file save on the message thread: %.2f ms", save / 1000.0),
                        "< 1/10 of a save", handOver < save / 10.0);
    }

    const auto largest = presetshapes::withExtraElements(presets, static_cast<std::size_t>(PresetFile::maxElements) -
                                                                      static_cast<std::size_t>(1 + 9 * 11));
    const double afterLargest = undoStep(largest);
    const double afterSaved = undoStep(presetshapes::savedFile(presets));
    bench::printRow("one undo step after loading the largest file that loads (10,000 elements)",
                    bench::format("%.1f us", afterLargest),
                    bench::format("after loading a saved file: %.1f us", afterSaved), "<= 1.5 x the saved file's",
                    afterLargest <= 1.5 * afterSaved);

    const double history = historyBytes(presets);
    bench::printRow("memory held by 100 undo steps of cell edits", bench::format("%.1f KB", history / 1024.0),
                    bench::format("one step: %.0f bytes", history / PresetStore::historyLimit), "< 1 MB",
                    history < 1024.0 * 1024.0);

    folder.deleteRecursively();
    return 0;
}
