/*
 * Forwards each call with its arguments unchanged to the engine's PreferenceStore. The class keeps
 * no state of its own, so keys written here share one store with whatever else uses
 * PreferenceStore.
 */
#include "localdata/GameDataSet.h"

#include "engine/PreferenceStore.h"

using engine::PreferenceStore;

namespace Zentrik::Game {

void GameDataSet::SaveString(const std::string& tag, const std::string& value) { PreferenceStore::SetString(tag, value); }
void GameDataSet::SaveFloat(const std::string& tag, float value) { PreferenceStore::SetFloat(tag, value); }
void GameDataSet::SaveInt(const std::string& tag, int32_t value) { PreferenceStore::SetInt(tag, value); }
std::string GameDataSet::GetString(const std::string& tag, const std::string& d) { return PreferenceStore::GetString(tag, d); }
float GameDataSet::GetFloat(const std::string& tag, float d) { return PreferenceStore::GetFloat(tag, d); }
int32_t GameDataSet::GetInt(const std::string& tag, int32_t d) { return PreferenceStore::GetInt(tag, d); }
bool GameDataSet::HasKey(const std::string& key) { return PreferenceStore::HasKey(key); }
void GameDataSet::Save() { PreferenceStore::Save(); }
// Takes no key or prefix: the deletion is not limited to entries that were saved through this
// class.
void GameDataSet::CleanUpGameData() { PreferenceStore::DeleteAll(); }

} // namespace Zentrik::Game
