// Test-only driver of the install engine, for scripts and for runs as another
// user, on the core library alone (no GUI library, no display): the commands
// of EngineCommands.h.

#include "EngineCommands.h"

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (const auto status = ot::tool::runEngineCommand (args); status >= 0)
        return status;

    std::cerr << "usage: ot_engine_tool engine install|uninstall|recover <vst3-folder> <clap-folder> <lv2-folder>\n"
                 "       ot_engine_tool formats\n"
                 "       ot_engine_tool settings\n";
    return 2;
}
