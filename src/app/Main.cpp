// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

// Defines the program's entry point, which runs EditorApplication in JUCE's message loop.
START_JUCE_APPLICATION(pentrix::app::EditorApplication)
