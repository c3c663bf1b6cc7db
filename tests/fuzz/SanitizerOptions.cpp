// SPDX-License-Identifier: GPL-3.0-or-later
// Built into every fuzz target, so that a run started by hand stops on undefined behaviour just
// as tools/run-fuzzers.sh does, and skips the same known reports inside JUCE.
extern "C" const char* __ubsan_default_options();

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" PENTRIX_UBSAN_SUPPRESSIONS;
}
