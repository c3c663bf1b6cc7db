// SPDX-License-Identifier: GPL-3.0-or-later
#include "auxClasses.h"

// Clearing empties the button list but keeps presetNumber; destruction clears too.
Preset::~Preset()
{
    clear();
}

void Preset::clear()
{
    buttons.clear();
}
