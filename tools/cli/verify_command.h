// `cmht verify chart|errors`: the checks of a characterisation loop.
#ifndef CMHT_TOOLS_CLI_VERIFY_COMMAND_H
#define CMHT_TOOLS_CLI_VERIFY_COMMAND_H

#include <CLI/CLI.hpp>

namespace cmht {

// Adds `verify` with its two subcommands to app; each runs from its
// callback and carries its status out of the parse as AddReportCommand's
// does.
void AddVerifyCommand(CLI::App& app);

}  // namespace cmht

#endif  // CMHT_TOOLS_CLI_VERIFY_COMMAND_H
