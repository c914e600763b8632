#pragma once
#include <functional>
#include <vector>

#include <CLI/CLI.hpp>

namespace lobby {

// A subcommand of lobbyhost: its CLI11 subcommand and what runs when it is chosen.
struct Command {
    CLI::App* sub;
    std::function<int()> run;
};
using CommandList = std::vector<Command>;

// Adds every subcommand (each lives in a file of its own and is listed in Commands.cpp).
void RegisterCommands(CLI::App& app, CommandList& out);

} // namespace lobby
