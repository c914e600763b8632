// lobbyhost update: runs the content update of an app package behind the update screen.
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "AssetUpdate/AssetUpdateUI.h"
#include "AssetUpdate/BundleCommon.h"
#include "app/common/HostSetup.h"
#include "app/lobbyhost/Commands.h"
#include "engine/Application.h"
#include "engine/BuiltInResources.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "localdata/ApplicationLog.h"

using engine::Application;

namespace lobby {
namespace {

// Exit statuses of the update command.
constexpr int kUpdated = 0;
// Errors and the timeout end with 1 and an interrupt with 130, both written out in RunUpdate.
constexpr int kQuit = 3;  // the app quit (a question was cancelled, or the notice's quit)

struct UpdateOptions {
    HostOptions host;
    std::string server;
    std::string answer;  // "", "confirm" or "cancel"
    double timeout = 0;  // seconds; 0: none
};

// Draws the update screen on the terminal: the label and the bar as one progress line, and the
// message panel's questions at the prompt.
class ConsoleScreen {
public:
    // Keeps the node pointer and a reference to the options without owning them, so both must
    // outlive this object. On a terminal one line is redrawn in place; otherwise each change
    // becomes a line of its own.
    ConsoleScreen(engine::Node* screen, const UpdateOptions& o) : screen_(screen), o_(o), tty_(isatty(STDOUT_FILENO)) {}

    // The nodes are looked up by name on each call, and a missing label or slider shows as empty
    // text or 0.
    void Draw() {
        auto* label = screen_->FindDescendant("Text_Progress");
        auto* slider = screen_->FindDescendant("Slider");
        std::string text = label && label->GetComponent<engine::ui::Text>() ? label->GetComponent<engine::ui::Text>()->text() : "";
        float value = slider && slider->GetComponent<engine::ui::Slider>() ? slider->GetComponent<engine::ui::Slider>()->value() : 0.f;
        int percent = int(value * 100.f + 0.5f);
        // This runs after every frame, so only a changed text or whole percent is printed.
        // lastPercent_ starts at -1 to let the first draw through.
        if (text == lastText_ && percent == lastPercent_) return;
        lastText_ = text;
        lastPercent_ = percent;
        constexpr int width = 30;
        // A value of 0.5 gives int(15.5) = 15 filled cells out of 30. The clamp is needed because
        // a value outside 0..1 would make one of the two lengths below negative, which turns into
        // a huge size_t.
        int filled = std::clamp(int(value * width + 0.5f), 0, width);
        std::string bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "]";
        // The carriage return goes back to the line start and the escape sequence clears the old
        // text, so a shorter label leaves no remains.
        if (tty_) std::printf("\r\033[K%s %3d%% %s", bar.c_str(), percent, text.c_str());
        else std::printf("%s %3d%% %s\n", bar.c_str(), percent, text.c_str());
        // The terminal line has no newline, so without the flush it could stay in the buffer.
        std::fflush(stdout);
    }

    // Answers a question the panel shows, if any, by clicking one of its buttons.
    void AnswerQuestion() {
        auto* panelNode = screen_->FindDescendant("MsgPanel");
        auto* panel = panelNode ? panelNode->GetComponent<Bundle::AssetUpdateMsgPanel>() : nullptr;
        if (!panel || !panelNode->activeInHierarchy()) return;
        std::string question = panel->TipsText ? panel->TipsText->text() : "";
        if (tty_) std::printf("\n");
        bool confirm;
        if (!o_.answer.empty()) {
            // The option's check admits just "confirm" and "cancel", so anything but "confirm"
            // here means cancel.
            confirm = o_.answer == "confirm";
            std::printf("%s -> %s\n", question.c_str(), confirm ? "confirm" : "cancel");
        } else {
            std::printf("%s [y/N] ", question.c_str());
            std::fflush(stdout);
            std::string line;
            // Waiting for the line blocks the frame loop, so the update stands still meanwhile. A
            // failed read at the end of input counts as cancel, as does any other answer, even
            // "Yes".
            confirm = std::getline(std::cin, line) && (line == "y" || line == "Y" || line == "yes");
            if (!std::cin) std::printf("\n");
        }
        std::fflush(stdout);
        engine::Node* button = confirm ? panel->ConfirmBtn.get() : panel->CancelBtn.get();
        auto* b = button ? button->GetComponent<engine::ui::Button>() : nullptr;
        // Pressing the button takes the same way as a click on the screen. The panel's handlers
        // are called directly only when the button or its component is missing.
        if (b) b->Press();
        else if (confirm) panel->OnConfirmBtnClick();
        else panel->OnCancelBtnClick();
        // The question has broken up the progress line; forgetting the last text makes the next
        // Draw print a label again even if it has not changed.
        lastText_.clear();
    }

    void End() {
        if (tty_) std::printf("\n");
        std::fflush(stdout);
    }

private:
    engine::Node* screen_;
    const UpdateOptions& o_;
    bool tty_;
    std::string lastText_;
    int lastPercent_ = -1;
};

// Host set-up has to come first: it registers the component types that the template names and sets
// the paths used afterwards.
int RunUpdate(const UpdateOptions& o) {
    SetUpHost(o.host);
    Zentrik::Game::ApplicationLog::Instance();
    const auto& record = Bundle::BundleCommon::LoadGameResData();
    std::string server = o.server.empty() ? record.OutServerUrl : o.server;
    if (server.empty()) throw engine::HostError("no update server: the resource record has no OutServerUrl; give --server");

    auto tmpl = engine::BuiltInResources::LoadTemplate("CommonPrefab/AssetUpdateUI");
    if (!tmpl) throw engine::HostError("the built-in template \"CommonPrefab/AssetUpdateUI\" is missing from " + Application::builtInPath);
    engine::Node* screen = engine::Instantiate(*tmpl);
    auto* ui = screen->GetComponent<Bundle::AssetUpdateUI>();
    if (!ui) throw engine::HostError("the template \"CommonPrefab/AssetUpdateUI\" has no AssetUpdateUI component");

    bool finished = false;
    // The size question is skipped on a local-area network, as at start-up.
    bool ask = Application::internetReachability != engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    // The callback writes to a local variable, so it must not be called after this function has
    // returned. If it runs during this call, the loop below is never entered.
    ui->BeginCheckAsset(ask, server, [&] { finished = true; });

    ConsoleScreen console(screen, o);
    InstallInterruptHandler();
    auto& rt = engine::Runtime::Get();
    // RunFrameLoop waits 1/2000 s, or 0.5 ms, between frames at this rate, instead of 16.7 ms at
    // 60.
    rt.time.targetFrameRate = 2000;  // the update screen needs no display pacing
    while (!finished && !Application::quitRequested) {
        // Compared with the runtime's own clock rather than a start time taken here, and only
        // between frames, so an open prompt delays it. This exit does not save the preferences.
        if (o.timeout > 0 && rt.time.realtimeSinceStartup > o.timeout) {
            console.End();
            std::cerr << "lobbyhost update: gave up after " << o.timeout << " s\n";
            return 1;
        }
        LoopLimits one;
        // One frame per turn lets the screen be drawn and a question answered between frames. The
        // progress is drawn first, so the question appears below the current state.
        one.frames = 1;
        RunFrameLoop(one);
        console.Draw();
        console.AnswerQuestion();
    }
    // The loop may end without another draw, for example when the callback ran at once; unchanged
    // contents print nothing.
    console.Draw();
    console.End();
    engine::PreferenceStore::Save();
    // Completion wins over a quit requested in the same frame.
    if (finished) {
        engine::Log::Info("content update complete");
        return kUpdated;
    }
    // RunFrameLoop quits with 130 on an interrupt; other quit codes are reported as kQuit.
    return Application::quitExitCode == 130 ? 130 : kQuit;
}

} // namespace

void AddUpdateCommand(CLI::App& app, CommandList& out) {
    // Parsing writes to the options after this function has returned. The lambda stored in `out`
    // shares their ownership, so that list must live until parsing and the run are over.
    auto opts = std::make_shared<UpdateOptions>();
    auto* sub = app.add_subcommand("update", "runs the content update of an app package behind the update screen");
    AddHostOptions(*sub, opts->host, true);
    sub->add_option("--server", opts->server, "update server base URL (default: the record's OutServerUrl)");
    sub->add_option("--answer", opts->answer, "answer every question unattended: confirm or cancel")
        ->check(CLI::IsMember({"confirm", "cancel"}));
    sub->add_option("--timeout", opts->timeout, "give up (status 1) after this many seconds");
    sub->footer("Exit status: 0 when the update completed, 3 when the app quit (a question was cancelled),\n"
                "130 when interrupted, 1 on an error. Without --answer the questions are asked at the prompt\n"
                "(y confirms; anything else, or the end of input, cancels). The reachability decides whether\n"
                "the size question is asked: not on lan.");
    out.push_back({sub, [opts] { return RunUpdate(*opts); }});
}

} // namespace lobby
