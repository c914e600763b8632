#pragma once

namespace luabind {
class State;
}

// Script-visible names of the local data folder: GameDataSet, ApplicationLog and the SQLite
// classes (SQLiteUtils, SQLReader, SQLWriter, SQLDataReader).
void RegisterLocalDataLua(luabind::State& lua);
