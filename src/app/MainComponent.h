#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's whole window content.
class MainContentComponent : public juce::Component
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Image backgroundImage;
    juce::Image activeImage;
    juce::Image inactiveImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainContentComponent)
};
