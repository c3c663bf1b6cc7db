// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus: real messages of every kind the editor meets, made by the codec, and
// preset files as the editor saves them. Usage: fuzz-make-seeds <corpus folder>

#include "DefaultDocument.h"
#include "PresetDocument.h"
#include "PresetFile.h"
#include "SysexCodec.h"

#include <iostream>

namespace
{
void writeMessage(const juce::File& folder, const char* name, const SysexCodec::Bytes& bytes)
{
    folder.getChildFile(name).replaceWithData(bytes.data(), bytes.size());
}

// Values at the ends of what the cell editors offer, and the 0 that a missing attribute reads as.
juce::Array<Preset> editedPresets(juce::Array<Preset> presets)
{
    for (int p = 0; p < presets.size(); ++p)
    {
        auto& buttons = presets.getReference(p).buttons;
        for (int k = 0; k < buttons.size(); ++k)
        {
            buttons.getReference(k).ch = (k == 0) ? 0 : 16 - p;
            buttons.getReference(k).cc = (k == 1) ? 127 : 100 + p + k;
        }
    }
    return presets;
}

// A ConfigDump whose triplets name the buttons backwards, and name button 3 twice in preset 2.
SysexCodec::Bytes shuffledConfigDump(const juce::Array<Preset>& presets)
{
    auto dump = SysexCodec::encodeConfigDump(presets);
    for (int j = 0; j < PresetDocument::numPresets * PresetDocument::numButtons; ++j)
        dump[1 + 3 * static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(10 - j % 10);
    dump[1 + 3 * 15] = 3;
    return dump;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: fuzz-make-seeds <corpus folder>\n";
        return 2;
    }

    const juce::File corpus(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const auto midi = corpus.getChildFile("midi");
    const auto files = corpus.getChildFile("preset-file");
    if (!midi.createDirectory() || !files.createDirectory())
    {
        std::cerr << "cannot create the folders under " << corpus.getFullPathName() << "\n";
        return 1;
    }

    const auto defaults = PresetDocument::readPresets(*DefaultDocument::parse());
    const auto edited = editedPresets(defaults);

    writeMessage(midi, "probe-reply.syx", SysexCodec::probeReply());
    writeMessage(midi, "preset-dump-1.syx", SysexCodec::encodePresetDump(defaults[0], 0));
    writeMessage(midi, "preset-dump-9-edited.syx", SysexCodec::encodePresetDump(edited[8], 8));
    writeMessage(midi, "all-presets-dump.syx", SysexCodec::encodeAllPresetsDump(defaults));
    writeMessage(midi, "all-presets-dump-edited.syx", SysexCodec::encodeAllPresetsDump(edited, 0x00, 0x7f, 0x42));
    writeMessage(midi, "config-dump.syx", SysexCodec::encodeConfigDump(defaults));
    writeMessage(midi, "config-dump-shuffled.syx", shuffledConfigDump(edited));
    // Echoes of what the editor sends and a channel message, all of which are ignored.
    writeMessage(midi, "probe.syx", SysexCodec::probe());
    writeMessage(midi, "request-preset.syx", SysexCodec::requestPreset(2));
    writeMessage(midi, "note-on.mid", {0x90, 0x3c, 0x64});

    for (const auto& [name, presets] : {std::pair {"saved-defaults.xml", defaults}, {"saved-edited.xml", edited}})
    {
        const auto result = PresetFile::write(*PresetDocument::createPresetFile(presets), files.getChildFile(name));
        if (result.failed())
        {
            std::cerr << result.getErrorMessage() << "\n";
            return 1;
        }
    }

    return 0;
}
