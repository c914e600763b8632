#pragma once

namespace luabind {
class State;
}

// Script-visible names of the local data folder: GameDataSet and ApplicationLog.
void RegisterLocalDataLua(luabind::State& lua);
