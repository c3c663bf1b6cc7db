// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a kept-work file: what reads must be sets of nine presets, and writing those sets
// must give a file that reads back to the same sets.

#include "FuzzCheck.h"
#include "KeptWorkFolder.h"

#include <cstdint>

using namespace pentrix::protocol;
using namespace pentrix::core;

// Parses the input, checks the shape of what came out, then sends accepted sets through a write
// and a second parse. A failed check aborts the process; returning 0 means the input passed,
// whether it was accepted or rejected.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto reading = KeptWork::parseSets(data, size);
    if (reading.outcome != KeptWork::Reading::Outcome::read)
    {
        FUZZ_CHECK(reading.outcome == KeptWork::Reading::Outcome::damaged);
        FUZZ_CHECK(reading.reason.isNotEmpty());
        // A rejected file must not hand over the sets parsed before the damage was met.
        FUZZ_CHECK(reading.sets.empty());
        return 0;
    }

    for (const auto& set : reading.sets)
    {
        FUZZ_CHECK(set.id.isNotEmpty());
        // The comparison below indexes presets up to this count, so the size has to be settled
        // first.
        FUZZ_CHECK(set.presets.size() == SysexCodec::numPresets);
    }

    const auto written = KeptWork::writeSets(reading.sets);
    const auto again = KeptWork::parseSets(written.getData(), written.getSize());
    // Printed before the check aborts, because the check's own message holds only the condition's
    // text, not the parser's reason.
    if (again.outcome != KeptWork::Reading::Outcome::read)
        std::fprintf(stderr, "%s\n", again.reason.toRawUTF8());
    FUZZ_CHECK(again.outcome == KeptWork::Reading::Outcome::read);
    // Equal counts keep the index into reading.sets within range below.
    FUZZ_CHECK(again.sets.size() == reading.sets.size());
    for (std::size_t i = 0; i < again.sets.size(); ++i)
    {
        const auto& before = reading.sets[i];
        const auto& after = again.sets[i];
        FUZZ_CHECK(after.id == before.id);
        FUZZ_CHECK(after.session == before.session && after.step == before.step);
        // Mappings are matched by position, so swapping two that differ fails too.
        for (int p = 0; p < SysexCodec::numPresets; ++p)
            for (int k = 0; k < SysexCodec::numButtons; ++k)
            {
                const auto& x = before.presets.getReference(p).buttons.getReference(k);
                const auto& y = after.presets.getReference(p).buttons.getReference(k);
                FUZZ_CHECK(x.ch == y.ch && x.cc == y.cc);
            }
    }
    return 0;
}
