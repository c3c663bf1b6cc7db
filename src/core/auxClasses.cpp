#include "auxClasses.h"

Preset::~Preset()
{
    clear();
}

void Preset::clear()
{
    buttons.clear();
}
