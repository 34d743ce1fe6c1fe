// `cmht quality STORE [ENTRY...]`: tone, texture and drop usage of every
// entry of a store on standard inputs, beside the peer's dither.
#ifndef CMHT_TOOLS_CLI_QUALITY_COMMAND_H
#define CMHT_TOOLS_CLI_QUALITY_COMMAND_H

#include <CLI/CLI.hpp>

namespace cmht {

// Adds the `quality` subcommand to app. When it runs it measures and ends
// with status 0 when every reachable entry asked for and the peer were
// measured, 1 otherwise: CLI::Success or CLI::RuntimeError carries the
// status out of app's parse.
void AddQualityCommand(CLI::App& app);

}  // namespace cmht

#endif  // CMHT_TOOLS_CLI_QUALITY_COMMAND_H
