// SPDX-License-Identifier: GPL-3.0-or-later
#include "JuceAssertions.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// A relative path given where the framework wants an absolute one: it asserts, then carries on.
void provokeAnAssertion()
{
    const juce::File relative("not/absolute");
    juce::ignoreUnused(relative);
}

const char* const undeclaredTest = "JuceAssertions.DISABLED_UndeclaredAssertion";
} // namespace

// Run only by the test below, in a process of its own: it must fail.
TEST(JuceAssertions, DISABLED_UndeclaredAssertion)
{
    provokeAnAssertion();
}

TEST(JuceAssertions, AnUndeclaredAssertionFailsTheTestWithItsFileAndLine)
{
#if !JUCE_DEBUG
    GTEST_SKIP() << "the framework asserts only in a debug build";
#endif
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE(child.start(
        juce::StringArray {self, "--gtest_also_run_disabled_tests", juce::String("--gtest_filter=") + undeclaredTest}));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(60000));

    EXPECT_NE(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("a framework assertion fired at juce_File.cpp:")) << output;
    EXPECT_TRUE(output.contains(juce::String("[  FAILED  ] ") + undeclaredTest)) << output;
}

TEST(JuceAssertions, ADeclaredAssertionLetsTheTestPass)
{
#if !JUCE_DEBUG
    GTEST_SKIP() << "the framework asserts only in a debug build";
#endif
    const ExpectedJuceAssertion expected("juce_File.cpp");
    provokeAnAssertion();
}
