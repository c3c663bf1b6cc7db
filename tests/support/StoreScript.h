// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

// A session's changes to the presets as data: the same steps were run through the editor of
// before the preset model, and what it showed and saved after each is in
// tests/fixtures/earlier-build. Only values: every step is made here, the build runs it.
namespace storescript
{
enum class Op
{
    show,          // a: preset number
    editCh,        // a: row, b: channel
    editCc,        // a: row, b: CC
    paste,         // a: seed of the pasted preset
    sort,          // a: column id, b: 1 forwards, 0 backwards
    dumpPreset,    // a: preset index, b: seed
    dumpAll,       // b: seed (an AllPresetsDump)
    dumpConfig,    // a ConfigDump that skips preset 2's buttons 1 and 4
    loadFile,      // file: a name under tests/fixtures
    loadSysexPart, // b: seed; PresetDumps of presets 3, 5 and 9
    loadKept,      // b: seed
    undo,
    redo,
    save,         // a: number of the saved files, earlier-build/save-a.xml and .syx
    uploadPreset, // a: preset index; the module shows it holds what is sent
    uploadAll
};

struct Step
{
    Op op;
    int a = 0;
    int b = 0;
    const char* file = nullptr;
};

/** Button k (0-9) of a pasted or kept preset made from `seed`. */
inline int seededChannel(int seed, int presetIndex, int k)
{
    return (seed + presetIndex + k) % 16 + 1;
}
inline int seededCc(int seed, int presetIndex, int k)
{
    return (seed * 7 + presetIndex * 13 + k) % 127 + 1;
}

/** A dump's data bytes for `seed`: PresetDump of one preset, or all nine as an AllPresetsDump. */
inline std::vector<std::uint8_t> presetDump(int presetIndex, int seed)
{
    std::vector<std::uint8_t> bytes {0xF0, 0x64, 0x01, 0x00, static_cast<std::uint8_t>(presetIndex)};
    for (int k = 0; k < 10; ++k)
    {
        bytes.push_back(static_cast<std::uint8_t>(seededChannel(seed, presetIndex, k)));
        bytes.push_back(static_cast<std::uint8_t>(seededCc(seed, presetIndex, k)));
    }
    bytes.push_back(0xF7);
    return bytes;
}

inline std::vector<std::uint8_t> allPresetsDump(int seed)
{
    std::vector<std::uint8_t> bytes {0xF0, 0x64, 0x01, 0x0A};
    for (int p = 0; p < 9; ++p)
        for (int k = 0; k < 10; ++k)
        {
            bytes.push_back(static_cast<std::uint8_t>(seededChannel(seed, p, k)));
            bytes.push_back(static_cast<std::uint8_t>(seededCc(seed, p, k)));
        }
    bytes.push_back(0xF7);
    return bytes;
}

inline std::vector<std::uint8_t> partialConfigDump()
{
    std::vector<std::uint8_t> bytes {0xF0};
    for (int p = 0; p < 9; ++p)
        for (int k = 0; k < 10; ++k)
        {
            const bool skipped = p == 1 && (k == 0 || k == 3);
            bytes.push_back(static_cast<std::uint8_t>(skipped ? 0 : k + 1));
            bytes.push_back(static_cast<std::uint8_t>(seededChannel(11, p, k)));
            bytes.push_back(static_cast<std::uint8_t>(seededCc(11, p, k)));
        }
    bytes.push_back(0xF7);
    return bytes;
}

/** The steps: edits and pastes before and after presets arrive, sorting, files of all and of some
    presets, undo and redo across all of them. */
inline std::vector<Step> session()
{
    return {
        {Op::save, 1},
        {Op::show, 3},
        {Op::editCc, 2, 55},
        {Op::editCh, 0, 16},
        {Op::sort, 1, 0},
        {Op::show, 3},
        {Op::paste, 4},
        {Op::show, 5},
        {Op::editCc, 9, 1},
        {Op::show, 3},
        {Op::save, 2},
        {Op::dumpPreset, 6, 2},
        {Op::show, 7},
        {Op::show, 3},
        {Op::undo},
        {Op::show, 3},
        {Op::undo},
        {Op::undo},
        {Op::redo},
        {Op::redo},
        {Op::redo},
        {Op::sort, 2, 1},
        {Op::editCc, 0, 100},
        {Op::loadFile, 0, 0, "presets-shuffled-buttons.xml"},
        {Op::sort, 1, 1},
        {Op::show, 2},
        {Op::editCc, 1, 99},
        {Op::save, 3},
        {Op::loadSysexPart, 0, 7},
        {Op::show, 5},
        {Op::paste, 9},
        {Op::save, 4},
        {Op::uploadPreset, 4},
        {Op::dumpAll, 0, 3},
        {Op::show, 1},
        {Op::sort, 3, 0},
        {Op::editCh, 0, 2},
        {Op::loadFile, 0, 0, "presets-reordered.xml"},
        {Op::show, 4},
        {Op::loadKept, 0, 5},
        {Op::show, 6},
        {Op::undo},
        {Op::undo},
        {Op::redo},
        {Op::dumpConfig},
        {Op::show, 2},
        {Op::uploadAll},
        {Op::editCh, 3, 12},
        {Op::save, 5},
        {Op::undo},
        {Op::undo},
        {Op::undo},
        {Op::undo},
        {Op::show, 4},
    };
}
} // namespace storescript
