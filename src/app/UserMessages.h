// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pentrix::app
{
/** Where the editor tells the user something went wrong: a box on the desktop in the application,
    a record in tests. */
class UserMessages
{
public:
    virtual ~UserMessages() = default;

    /** Does not wait for the user: the caller carries on at once. */
    virtual void warn(const juce::String& title, const juce::String& text) = 0;
};

/** A warning box with one "OK" button. */
class AlertBoxMessages : public UserMessages
{
public:
    void warn(const juce::String& title, const juce::String& text) override;
};
} // namespace pentrix::app
