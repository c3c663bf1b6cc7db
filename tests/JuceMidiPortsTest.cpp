// SPDX-License-Identifier: GPL-3.0-or-later
// JuceMidiPorts on a machine without the ALSA sequencer, as in a container or with snd-seq not
// loaded: it says why once instead of letting alsa-lib print at every look.

#include "JuceMidiPorts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace pentrix::midi;

namespace
{
bool sequencerDeviceOpens()
{
    const int device = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (device < 0)
        return false;
    ::close(device);
    return true;
}

/** What the process writes to stderr while it lives, alsa-lib's own lines included. */
class CapturedStderr
{
public:
    CapturedStderr()
    {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        ::dup2(fileno(file), STDERR_FILENO);
    }

    ~CapturedStderr() { restore(); }

    juce::String text()
    {
        restore();
        std::rewind(file);
        juce::MemoryOutputStream out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            out.write(buffer, n);
        return out.toString();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }

    std::FILE* file = std::tmpfile();
    int saved = -1;
};
} // namespace

TEST(JuceMidiPortsWithoutSequencer, SaysOnceWhyThereAreNoPortsAndLooksSilently)
{
    if (sequencerDeviceOpens())
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    juce::String reason;
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    std::unique_ptr<MidiOutputPort> output;
    bool listening = true;
    juce::String written;
    {
        CapturedStderr captured;
        JuceMidiPorts ports;
        listening = ports.listenForPortChanges([](const PortAnnouncement&) {}) || ports.isListeningForPortChanges();
        // As many looks as a minute of fast rescans, and what a user's choice of a port does.
        for (int look = 0; look < 120; ++look)
        {
            inputs.addArray(ports.getInputs());
            outputs.addArray(ports.getOutputs());
            reason = ports.unavailableReason();
        }
        ports.setInputEnabled("14-0", true);
        output = ports.openOutput("14-0");
        EXPECT_FALSE(ports.isInputEnabled("14-0"));
        written = captured.text();
    }

    EXPECT_EQ(reason, "No MIDI service: the ALSA sequencer cannot be opened.");
    EXPECT_FALSE(written.contains("ALSA lib")) << written.substring(0, 400);
    EXPECT_TRUE(written.isEmpty()) << written.substring(0, 400);
    EXPECT_TRUE(inputs.isEmpty());
    EXPECT_TRUE(outputs.isEmpty());
    EXPECT_EQ(output, nullptr);
    EXPECT_FALSE(listening);
}
