// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The test runner fails the running test when a framework assertion (jassert) fires, with the
// file and line it names. A test that means to provoke one declares it with this guard: while it
// lives, assertions in that file are expected, and at least one must fire.
class ExpectedJuceAssertion
{
public:
    /** `fileName` as the framework names it, e.g. "juce_File.cpp" or "MainPanel.cpp"; with
        `when` false it declares nothing, for a table whose cases differ. */
    explicit ExpectedJuceAssertion(std::string fileName, bool when = true);
    ~ExpectedJuceAssertion();

    ExpectedJuceAssertion(const ExpectedJuceAssertion&) = delete;
    ExpectedJuceAssertion& operator=(const ExpectedJuceAssertion&) = delete;

private:
    std::string file;
    bool active;
    int firedBefore;
};
