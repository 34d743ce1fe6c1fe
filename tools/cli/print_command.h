// `cmht print`: pictures, CUPS raster streams or the test chart to printer
// dot planes, a preview and a line of figures per page.
#ifndef CMHT_TOOLS_CLI_PRINT_COMMAND_H
#define CMHT_TOOLS_CLI_PRINT_COMMAND_H

#include <CLI/CLI.hpp>
#include <string>

namespace cmht {

// Adds the `print` subcommand to app. When it runs it prints the pages and
// exits the process with status 0 when every page printed, 1 otherwise.
void AddPrintCommand(CLI::App& app);

// The store a command uses without --store: $CMHT_STORE, else the sample
// store installed beside the tool, else the build tree's.
std::string CommandStore();

}  // namespace cmht

#endif  // CMHT_TOOLS_CLI_PRINT_COMMAND_H
