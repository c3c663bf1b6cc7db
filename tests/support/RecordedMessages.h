// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UserMessages.h"

#include <memory>
#include <optional>
#include <vector>

/** Messages to the user, kept for a test to read instead of shown. */
class RecordedMessages : public pentrix::app::UserMessages
{
public:
    struct Warning
    {
        juce::String title, text;
    };

    /** Shared with the test, which keeps it after the component has taken the recorder. */
    struct Record
    {
        std::vector<Warning> warnings;

        /** The oldest warning not yet taken, or nothing. */
        std::optional<Warning> take()
        {
            if (warnings.empty())
                return std::nullopt;
            auto first = warnings.front();
            warnings.erase(warnings.begin());
            return first;
        }

        /** "title: text" of the oldest warning not yet taken, or empty. */
        juce::String takeText()
        {
            const auto warning = take();
            return warning ? warning->title + ": " + warning->text : juce::String();
        }
    };

    explicit RecordedMessages(std::shared_ptr<Record> recordToUse) : record(std::move(recordToUse)) {}

    void warn(const juce::String& title, const juce::String& text) override
    {
        record->warnings.push_back({title, text});
    }

private:
    std::shared_ptr<Record> record;
};
