#pragma once

#include <juce_core/juce_core.h>

// The licence agreement the EULA panel shows.
extern const juce::String ot_eula;
