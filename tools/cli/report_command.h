// `cmht report STORE`: the tone response of every entry of a store as
// figures, previews and an HTML page.
#ifndef CMHT_TOOLS_CLI_REPORT_COMMAND_H
#define CMHT_TOOLS_CLI_REPORT_COMMAND_H

#include <CLI/CLI.hpp>

namespace cmht {

// Adds the `report` subcommand to app. When it runs it writes the report
// and ends with status 0 when every reachable entry was reported, 1
// otherwise: CLI::Success or CLI::RuntimeError carries the status out of
// app's parse.
void AddReportCommand(CLI::App& app);

}  // namespace cmht

#endif  // CMHT_TOOLS_CLI_REPORT_COMMAND_H
