// `cmht measure --store STORE --chart CHART.ti2 PAGE.json -o OUT.ti3`: a
// printed device chart read through the store's virtual printer.
#ifndef CMHT_TOOLS_CLI_MEASURE_COMMAND_H
#define CMHT_TOOLS_CLI_MEASURE_COMMAND_H

#include <CLI/CLI.hpp>

namespace cmht {

// Adds the `measure` subcommand to app; it ends app's parse with status 0
// when the file was written, 1 otherwise (CLI::Success or
// CLI::RuntimeError).
void AddMeasureCommand(CLI::App& app);

}  // namespace cmht

#endif  // CMHT_TOOLS_CLI_MEASURE_COMMAND_H
