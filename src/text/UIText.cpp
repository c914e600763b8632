/*
 * Shows labels translated into a process-wide language. Changing the language raises an event, and
 * each subscribed text then refreshes: it looks up its key, fills in the parameters, converts the
 * result and hands it to the base text. The lookup also picks the font, using a shared font set
 * and settings that are loaded when a text awakes in play mode and finds no set.
 */
#include "text/UIText.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Asset.h"
#include "engine/Node.h"
#include "engine/Template.h"
#include "scriptutil/CommonTool.h"
#include "text/LanguageConvertToolsUtf8.h"

// ---- LanguageEvent ---------------------------------------------------------------------------

void LanguageEvent::Add(Handler h) {
    // Empty delegates are dropped here, so Raise can call what it finds without a check.
    if (!h) return;
    // Ids are not reused, even after Clear, so an id in Raise's snapshot cannot match a later
    // subscription.
    handlers_.push_back(Entry{nextId_++, std::move(h)});
}

void LanguageEvent::Remove(const Handler& h) {
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
        if (it->handler == h) {
            // A reverse iterator's base is one past its element: for a match at index 1, it.base()
            // is index 2 and std::next(it).base() is index 1, the entry to erase.
            handlers_.erase(std::next(it).base());
            return;
        }
}

void LanguageEvent::Raise() {
    // Subscribers may add or remove subscriptions (texts created or destroyed by a handler):
    // walk a snapshot of the ids and call only those still subscribed.
    std::vector<uint64_t> ids;
    ids.reserve(handlers_.size());
    for (const auto& e : handlers_) ids.push_back(e.id);
    for (uint64_t id : ids) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == handlers_.end()) continue;
        Handler h = it->handler;  // the call may remove the entry
        h();
    }
}

// ---- shared state ----------------------------------------------------------------------------

std::string UIText::LanguageType = "English";
LanguageEvent UIText::SwithLanguageEvent;
engine::Ref<Zentrik::Game::FontHelp> UIText::mFontHelp;
bool UIText::ActiveLanguageSwith = true;
std::optional<CommonConfig> UIText::mCommonConfig;

void UIText::SetLanguageKey(const std::string& keytype) {
    LanguageType = keytype;
    // The language is stored first, because the handlers read it while they refresh.
    if (!SwithLanguageEvent.Empty()) SwithLanguageEvent.Raise();
}

std::string UIText::FontNameFor(const CommonConfig& c, const std::string& language) {
    if (language == "Ben") return c.BenFont();
    if (language == "Guj") return c.GujFont();
    if (language == "Hin") return c.HinFont();
    if (language == "Mar") return c.MarFont();
    if (language == "Tel") return c.TelFont();
    return c.EnglishFont();  // "English", no language, and every other language
}

void UIText::ResetShared() {
    LanguageType = "English";
    SwithLanguageEvent.Clear();
    mFontHelp = nullptr;
    ActiveLanguageSwith = true;
    mCommonConfig.reset();
}

void UIText::LoadFontHelp() {
    const auto& commons = ConfigManager::Instance()->CommonConfigDic();
    auto it = commons.find(1);
    // Leaves the font set empty, so texts keep their fonts and the next one to awake tries again.
    if (it == commons.end()) return;
    mCommonConfig = it->second;
    auto asset = Zentrik::Game::CommonTool::LoadResource(mCommonConfig->FontPath(), "gameobject");
    auto* tmpl = dynamic_cast<engine::NodeTemplate*>(asset.get());
    if (!tmpl) return;
    // The font set is content, not part of the scene: an inactive copy kept for the whole run.
    nlohmann::json doc = tmpl->doc();
    if (!doc.is_object()) return;
    // Changes the copied document, not the template's own.
    doc["active"] = false;
    engine::Node* node = engine::Instantiate(doc);
    if (!node) return;
    node->KeepAcrossScenes();
    if (auto* help = node->GetComponent<Zentrik::Game::FontHelp>()) mFontHelp = engine::Ref<Zentrik::Game::FontHelp>(help);
}

// ---- one text --------------------------------------------------------------------------------

LanguageEvent::Handler UIText::Refresher() {
    auto self = std::static_pointer_cast<UIText>(shared_from_this());
    // The cast selects the overload without arguments. Remove finds the subscription because an
    // equal delegate is built each time.
    return LanguageEvent::Handler::Bind(self, static_cast<void (UIText::*)()>(&UIText::SetText));
}

void UIText::Awake() {
    Text::Awake();
    SetResizeTextForBestFit(true);
    // The authored font size becomes the upper limit for best fit.
    SetResizeTextMaxSize(fontSize());
    if (!engine::Application::isPlaying) return;
    SwithLanguageEvent.Add(Refresher());
    subscribed_ = true;
    // Must happen before the first refresh, which would otherwise look up an empty key and
    // overwrite the authored text.
    if (defaultKey.empty()) defaultKey = Text::text();
    if (!mFontHelp) LoadFontHelp();
}

void UIText::OnEnable() {
    Text::OnEnable();
    if (engine::Application::isPlaying) SetText();
}

void UIText::OnDestroy() {
    if (subscribed_) {
        SwithLanguageEvent.Remove(Refresher());
        subscribed_ = false;
    }
    Text::OnDestroy();
}

void UIText::SetText(const std::string& res, std::optional<std::vector<std::string>> newParam) {
    defaultKey = res;
    param = std::move(newParam);
    SetText();
}

void UIText::SetText(const std::string& value) {
    defaultKey = value;
    param.reset();
    SetText();
}

void UIText::SetText() {
    // An entry without a text for the language shows nothing rather than failing the refresh.
    std::string str = GetText(defaultKey).value_or(std::string());
    // Formatting precedes conversion, so the placeholders are still intact and the inserted values
    // are converted along with the sentence.
    if (param) str = Zentrik::Game::CommonTool::FormatStr(std::move(str), *param);
    if (ActiveLanguageSwith) str = LanguageConvertToolsUtf8::ConvertText(LanguageType, str);
    // Calls the base version explicitly: the override would take the converted text as a new key
    // and refresh again.
    if (str != Text::text()) Text::SetText(str);
}

std::optional<std::string> UIText::GetText(const std::string& str) {
    // Starts from the key itself, so plain text missing from the table is shown as written. If
    // "ok" has only an English entry "OK", English gives "OK", "Tel" gives none, and an unlisted
    // "Hi" gives "Hi".
    std::optional<std::string> result = str;
    const auto& table = ConfigManager::Instance()->LanguageConfigDic();
    if (auto it = table.find(str); it != table.end()) {
        auto field = it->second.find(LanguageType);
        if (field != it->second.end()) result = field->second;
        else result.reset();
    }
    // Runs even when the entry has no text, so the font follows the language in either case.
    ChangedFont();
    return result;
}

void UIText::ChangedFont() {
    auto* help = mFontHelp.get();
    if (!help) return;
    // Without the common settings, the font set is asked for an empty name.
    std::string name = mCommonConfig ? FontNameFor(*mCommonConfig, LanguageType) : std::string();
    SetFont(help->GetFontByName(name));
}

void UIText::Deserialize(const nlohmann::json& f, const engine::TemplateContext& ctx) {
    Text::Deserialize(f, ctx);
    // A missing or non-string value keeps the current key.
    if (auto it = f.find("defaultKey"); it != f.end() && it->is_string()) defaultKey = it->get<std::string>();
}

void UIText::Serialize(nlohmann::json& f, const engine::Node* root) const {
    Text::Serialize(f, root);
    // Only the key is added to the base fields; the parameters are not saved.
    f["defaultKey"] = defaultKey;
}
