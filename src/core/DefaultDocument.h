// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// The default configuration document compiled into the executable, zero-terminated.
extern const char* config_table_xml;

namespace DefaultDocument
{
/** Parses the embedded document; it is ours and always well-formed. */
std::unique_ptr<juce::XmlElement> parse();
} // namespace DefaultDocument
