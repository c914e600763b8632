#include "app/lobbyhost/Commands.h"

namespace lobby {

void RegisterCommands(CLI::App& app, CommandList& out) {
    // Each subcommand file adds itself here, e.g. AddLuaCommand(app, out);
    (void)app;
    (void)out;
}

} // namespace lobby
