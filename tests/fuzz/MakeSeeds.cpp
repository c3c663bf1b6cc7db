// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus: real messages of every kind the editor meets, made by the codec, and
// preset files as the editor saves them, with hostile variants at the reader's limits.
// Usage: fuzz-make-seeds <corpus folder>, or fuzz-make-seeds --limit-shapes <folder> for the
// shapes of 1 MB, which tools/run-fuzzers.sh writes for each run rather than keeping them.

#include "DefaultDocument.h"
#include "KeptWorkFolder.h"
#include "PresetDocument.h"
#include "PresetDumps.h"
#include "PresetFile.h"
#include "PresetFileShapes.h"

#include <cctype>
#include <iostream>

using namespace pentrix::protocol;
using namespace pentrix::core;

namespace
{
void writeMessage(const juce::File& folder, const char* name, const SysexCodec::Bytes& bytes)
{
    folder.getChildFile(name).replaceWithData(bytes.data(), bytes.size());
}

void writeText(const juce::File& folder, const char* name, const std::string& bytes)
{
    folder.getChildFile(name).replaceWithData(bytes.data(), bytes.size());
}

// Small files one step past each of the reader's limits, and bytes that only look like UTF-8.
void writeHostileFiles(const juce::File& files, const juce::Array<Preset>& presets)
{
    using namespace presetshapes;
    auto saved = savedFile(presets);
    const auto channel = saved.find("Ch=\"") + 4;

    writeText(files, "too-deep.xml", withDepth(presets, PresetFile::maxDepth + 1));
    writeText(files, "too-many-elements.xml",
              withExtraElements(presets, static_cast<std::size_t>(PresetFile::maxElements)));
    writeText(files, "nul-then-not-utf8.xml", saved + std::string("\x00\xff\xfe", 3));
    writeText(files, "overlong-channel.xml", std::string(saved).replace(channel, 1, "\xc0\xb7"));
    writeText(files, "surrogate-channel.xml", std::string(saved).replace(channel, 1, "\xed\xa0\x80"));
    writeText(files, "past-unicode-channel.xml", std::string(saved).replace(channel, 1, "\xf4\x90\x80\x80"));

    std::string attributes;
    for (int i = 0; i < PresetFile::maxAttributesPerElement; ++i)
        attributes += " x" + std::to_string(i) + "=\"\"";
    writeText(files, "too-many-attributes.xml", std::string(saved).insert(saved.find("<ITEM") + 5, attributes));
}

// Kept work as the keeper writes it, as earlier versions wrote it (no session numbers), and past
// its limits.
void writeKeptWork(const juce::File& files, const juce::Array<Preset>& defaults, const juce::Array<Preset>& edited)
{
    const auto keep = [&files](const char* name, const std::vector<KeptWork::Set>& sets)
    {
        const auto bytes = KeptWork::writeSets(sets);
        files.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize());
    };
    keep("two-sessions.xml", {{"b", 2000, edited, 7, 3}, {"a", 1000, defaults, 6, 12}});
    keep("earlier-version.xml", {{"recovery-1000", 1000, edited}});

    auto one = KeptWork::writeSets({{"a", 1000, edited, 1, 1}});
    std::string text(static_cast<const char*>(one.getData()), one.getSize());
    std::string chain;
    for (int level = 0; level < 10; ++level)
        chain += "<a>";
    for (int level = 0; level < 10; ++level)
        chain += "</a>";
    writeText(files, "too-deep.xml", std::string(text).insert(text.find("</SET>"), chain));
    writeText(files, "no-id.xml", std::string(text).replace(text.find("id=\"a\""), 6, ""));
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

// "PresetDump" as "preset-dump.syx".
std::string seedName(const char* messageName)
{
    std::string name;
    for (const char* c = messageName; *c != 0; ++c)
    {
        if (std::isupper(static_cast<unsigned char>(*c)) && !name.empty())
            name += '-';
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return name + ".syx";
}

// One of each message of the protocol: what the module sends, and echoes of what the editor sends,
// which are ignored.
SysexCodec::Bytes example(SysexCodec::Kind kind, const juce::Array<Preset>& presets)
{
    switch (kind)
    {
        case SysexCodec::Kind::allPresetsDump:
            return PresetDumps::encodeAllPresetsDump(presets);
        case SysexCodec::Kind::configDump:
            return PresetDumps::encodeConfigDump(presets);
        case SysexCodec::Kind::presetDump:
            return PresetDumps::encodePresetDump(presets[0], 0);
        case SysexCodec::Kind::requestPreset:
            return SysexCodec::requestPreset(2);
        default:
            return SysexCodec::build(kind);
    }
}

// A ConfigDump whose triplets name the buttons backwards, and name button 3 twice in preset 2.
SysexCodec::Bytes shuffledConfigDump(const juce::Array<Preset>& presets)
{
    auto dump = PresetDumps::encodeConfigDump(presets);
    for (int j = 0; j < SysexCodec::numMappings; ++j)
        dump[1 + 3 * static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(10 - j % 10);
    dump[1 + 3 * 15] = 3;
    return dump;
}
} // namespace

int main(int argc, char* argv[])
{
    const auto defaults = PresetDocument::readPresets(*DefaultDocument::parse());

    if (argc == 3 && std::string(argv[1]) == "--limit-shapes")
    {
        const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
        if (!folder.createDirectory())
            return 1;
        for (const auto& shape : presetshapes::worstAtTheLimit(defaults))
            writeText(folder, (std::string(shape.name) + ".xml").c_str(), shape.bytes);
        return 0;
    }

    if (argc != 2)
    {
        std::cerr << "usage: fuzz-make-seeds <corpus folder> | --limit-shapes <folder>\n";
        return 2;
    }

    const juce::File corpus(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const auto midi = corpus.getChildFile("midi");
    const auto files = corpus.getChildFile("preset-file");
    const auto kept = corpus.getChildFile("kept-work");
    if (!midi.createDirectory() || !files.createDirectory() || !kept.createDirectory())
    {
        std::cerr << "cannot create the folders under " << corpus.getFullPathName() << "\n";
        return 1;
    }

    const auto edited = editedPresets(defaults);

    for (const auto& message : SysexCodec::messages)
        writeMessage(midi, seedName(message.name).c_str(), example(message.kind, defaults));
    writeMessage(midi, "preset-dump-9-edited.syx", PresetDumps::encodePresetDump(edited[8], 8));
    writeMessage(midi, "all-presets-dump-edited.syx", PresetDumps::encodeAllPresetsDump(edited, 0x00, 0x7f, 0x42));
    writeMessage(midi, "config-dump-shuffled.syx", shuffledConfigDump(edited));
    // A channel message, which is ignored.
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

    writeHostileFiles(files, edited);
    writeKeptWork(kept, defaults, edited);
    return 0;
}
