// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataHome.h"
#include "JuceAssertions.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace
{
class EmptyFolderBeforeEachTest : public testing::EmptyTestEventListener
{
public:
    explicit EmptyFolderBeforeEachTest(juce::File folderToUse) : folder(std::move(folderToUse)) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

private:
    juce::File folder;
};

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

/** Sits in front of std::cerr, where the framework's debug build reports a failed assertion as
    "JUCE Assertion failure in <file>:<line>" and carries on. Everything is passed through; each
    such line fails the running test unless the test has declared that file's assertions. */
class AssertionWatch : public std::streambuf
{
public:
    // Never destroyed: the framework still writes to std::cerr while statics go at exit.
    static AssertionWatch& instance()
    {
        static auto* watch = new AssertionWatch;
        return *watch;
    }

    /** From here on no test runs, so an assertion (the leak detector's at exit) ends the run. */
    void testsFinished()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }

    void install() { original = std::cerr.rdbuf(this); }

    void expect(const std::string& file, int delta)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        expected[file] += delta;
    }

    int firedIn(const std::string& file)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return fired[file];
    }

private:
    static constexpr const char* prefix = "JUCE Assertion failure in ";

    int overflow(int c) override
    {
        if (c != traits_type::eof())
        {
            const char ch = static_cast<char>(c);
            xsputn(&ch, 1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        std::string unexpected;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            original->sputn(text, count);
            for (std::streamsize i = 0; i < count; ++i)
            {
                if (text[i] != '\n')
                {
                    line += text[i];
                    continue;
                }
                if (line.rfind(prefix, 0) == 0)
                {
                    const auto where = line.substr(std::char_traits<char>::length(prefix));
                    const auto file = where.substr(0, where.rfind(':'));
                    ++fired[file];
                    if (expected[file] <= 0)
                        unexpected = where;
                }
                line.clear();
            }
        }

        if (!unexpected.empty() && finished)
        {
            std::fprintf(stderr, "a framework assertion fired after the tests, at %s\n", unexpected.c_str());
            std::_Exit(1);
        }

        // Reported outside the lock: gtest may write to this stream too.
        if (!unexpected.empty())
            ADD_FAILURE() << "a framework assertion fired at " << unexpected
                          << " (a test that provokes it on purpose declares it with ExpectedJuceAssertion)";
        return count;
    }

    int sync() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return original->pubsync();
    }

    std::mutex mutex;
    std::streambuf* original = nullptr;
    std::string line;
    bool finished = false;
    std::map<std::string, int> expected, fired;
};
} // namespace

ExpectedJuceAssertion::ExpectedJuceAssertion(std::string fileName, bool when)
    : file(std::move(fileName)), active(when), firedBefore(AssertionWatch::instance().firedIn(file))
{
    if (active)
        AssertionWatch::instance().expect(file, 1);
}

ExpectedJuceAssertion::~ExpectedJuceAssertion()
{
    if (!active)
        return;
    std::cerr.flush();
    AssertionWatch::instance().expect(file, -1);
    EXPECT_GT(AssertionWatch::instance().firedIn(file), firedBefore)
        << "the test declared an assertion in " << file << ", and none fired";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    AssertionWatch::instance().install();

    // Windows are created as the application creates them: with JUCE's X error handling and
    // threaded Xlib, which it sets up only for a process it regards as an application.
    juce::JUCEApplicationBase::createInstance = &noApplication;

#if JUCE_LINUX
    // JUCE loads the X libraries at run time and unloads them at exit; holding them keeps their
    // own allocations attributable, so the leak checker can tell them from ours.
    for (auto* library :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrandr.so.2", "libXrender.so.1"})
        dlopen(library, RTLD_NOW | RTLD_GLOBAL);
#endif

    // Panels keep unsaved presets in a recovery file: in a folder of the run's own, emptied before
    // each test so that no panel finds what an earlier test's panel left.
    const auto dataHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getNonexistentChildFile("pentrix-tests-data", "", false);
    datahome::use(dataHome);
    testing::UnitTest::GetInstance()->listeners().Append(new EmptyFolderBeforeEachTest(dataHome));

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    AssertionWatch::instance().testsFinished();
    dataHome.deleteRecursively();
    return result;
}
