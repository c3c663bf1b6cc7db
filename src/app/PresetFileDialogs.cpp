// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetFileDialogs.h"

namespace pentrix::app
{
namespace
{
const juce::String presetFilePatterns = "*.xml;*.syx"; // XML, and SysEx as MIDI librarians keep it

// JUCE's own dialog, which a desktop without a chooser of its own gets. The window itself takes the
// focus the window system gives it, which leaves the keys with no field: it hands the focus on to the
// file name field, so that a name can be typed and Return pressed at once, with no click.
class PresetFileDialogBox : public juce::FileChooserDialogBox
{
public:
    PresetFileDialogBox(const juce::String& title, juce::FileBrowserComponent& browser, bool warnAboutOverwriting)
        : FileChooserDialogBox(title, {}, browser, warnAboutOverwriting,
                               browser.findColour(juce::AlertWindow::backgroundColourId))
    {
        for (auto* child : browser.getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
                nameField = editor;
    }

    void focusGained(FocusChangeType) override
    {
        if (nameField != nullptr)
            nameField->grabKeyboardFocus();
    }

private:
    juce::Component::SafePointer<juce::TextEditor> nameField;
};

juce::File browseInJucesDialog(const juce::String& title, int flags)
{
    const juce::WildcardFileFilter filter(presetFilePatterns, {}, {});
    juce::FileBrowserComponent browser(flags | juce::FileBrowserComponent::canSelectFiles,
                                       juce::File::getCurrentWorkingDirectory(), &filter, nullptr);
    PresetFileDialogBox box(title, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0);
    return box.show() ? browser.getSelectedFile(0) : juce::File();
}

juce::File browse(const juce::String& title, int flags)
{
    if (!juce::FileChooser::isPlatformDialogAvailable())
        return browseInJucesDialog(title, flags);
    juce::FileChooser chooser(title, juce::File::getCurrentWorkingDirectory(), presetFilePatterns, true, false);
    const bool saving = (flags & juce::FileBrowserComponent::saveMode) != 0;
    const bool chosen = saving ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen();
    return chosen ? chooser.getResult() : juce::File();
}
} // namespace

juce::File NativePresetFileDialogs::chooseFileToSave()
{
    return browse("Save to file...",
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting);
}

juce::File NativePresetFileDialogs::chooseFileToOpen()
{
    return browse("Load a file...", juce::FileBrowserComponent::openMode);
}
} // namespace pentrix::app
