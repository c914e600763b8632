#include "app/lobbyhost/Commands.h"

namespace lobby {

void AddUpdateCommand(CLI::App& app, CommandList& out);
void AddLuaCommand(CLI::App& app, CommandList& out);

void RegisterCommands(CLI::App& app, CommandList& out) {
    // Each subcommand lives in a file of its own.
    AddUpdateCommand(app, out);
    AddLuaCommand(app, out);
}

} // namespace lobby
