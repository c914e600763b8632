#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Object.h"
#include "engine/ui/Text.h"
#include "lua/ConfigManager.h"
#include "text/FontHelp.h"

// A parameterless event: subscribers are called in the order they subscribed. A subscriber
// removed while the event is being raised is not called any more; one added meanwhile waits for
// the next raise. Removing takes the last subscription equal to the delegate.
class LanguageEvent {
public:
    using Handler = engine::Delegate<void()>;
    void Add(Handler h);
    void Remove(const Handler& h);
    bool Empty() const { return handlers_.empty(); }
    size_t Count() const { return handlers_.size(); }
    void Raise();
    void Clear() { handlers_.clear(); }

private:
    struct Entry {
        uint64_t id;
        Handler handler;
    };
    std::vector<Entry> handlers_;
    uint64_t nextId_ = 1;
};

// A text label that shows a text key looked up in the language table for the current language,
// with its parameters filled in, converted for the display fonts and in the font the language
// needs. The current language is process-wide; SetLanguageKey refreshes every live text.
// Template fields (besides Text's): "defaultKey" (the key; empty takes the authored text).
class UIText : public engine::ui::Text {
public:
    const char* TypeName() const override { return "UIText"; }

    // ---- shared by every text ----
    static std::string LanguageType;            // a field name of the language table
    static LanguageEvent SwithLanguageEvent;    // raised by SetLanguageKey
    static engine::Ref<Zentrik::Game::FontHelp> mFontHelp;  // loaded by the first text created
    static bool ActiveLanguageSwith;            // false: texts are shown unconverted
    static std::optional<CommonConfig> mCommonConfig;  // common settings entry 1

    // Sets the language; raises SwithLanguageEvent when it has subscribers.
    static void SetLanguageKey(const std::string& keytype);
    // The font name member of the common settings for a language.
    static std::string FontNameFor(const CommonConfig& config, const std::string& language);
    // Back to the state of a fresh process (English, no font set, conversion on, no subscribers).
    static void ResetShared();

    // ---- per text ----
    std::string defaultKey;
    std::optional<std::vector<std::string>> param;

    // Key and parameters, then refresh.
    void SetText(const std::string& res, std::optional<std::vector<std::string>> newParam);
    // Refresh: look up, format, convert, display (only when the result differs).
    void SetText();
    // The `text` property: reading gives the displayed text; writing makes the value the key
    // (without parameters) and refreshes.
    std::string text() const override { return Text::text(); }
    void SetText(const std::string& value) override;

    // The key's text for the current language (the key itself when the table lacks it, none when
    // its entry has no text for the language); also sets the font.
    std::optional<std::string> GetText(const std::string& str);
    // Sets the font of the current language from the font set (none when the set lacks it).
    void ChangedFont();

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    static void LoadFontHelp();
    LanguageEvent::Handler Refresher();
    bool subscribed_ = false;
};
