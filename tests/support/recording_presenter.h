// A Presenter that never blocks: it records every message and dialog and
// answers from a script. Used by tests and by automation.
#pragma once

#include "presenter.h"

#include <deque>

namespace rva::panel {

class RecordingPresenter : public Presenter {
public:
    struct Message {
        std::string text;
        std::string title;
        Buttons buttons;
    };

    Answer message(const std::string& text, const std::string& title, Buttons buttons = Buttons::Ok) override {
        messages.push_back({text, title, buttons});
        if (!answers.empty()) {
            const Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    std::optional<std::string> openFile(const std::string& title, const std::string& startPath,
                                        const Filter&) override {
        dialogs.push_back({title, startPath});
        return nextPath();
    }
    std::optional<std::string> saveFile(const std::string& title, const std::string& startPath,
                                        const Filter&) override {
        dialogs.push_back({title, startPath});
        return nextPath();
    }
    struct Dialog {
        std::string title;
        std::string startPath;  // what the dialog proposed
    };
    // The file dialogs opened, oldest first.
    std::vector<Dialog> dialogs;

    // What was shown, oldest first.
    std::vector<Message> messages;
    // Answers to the next message boxes (default: Ok, or Yes for Yes/No).
    std::deque<Answer> answers;
    // Answers to the next file dialogs; nothing (cancel) when empty.
    std::deque<std::optional<std::string>> paths;

private:
    std::optional<std::string> nextPath() {
        if (paths.empty()) return std::nullopt;
        auto p = paths.front();
        paths.pop_front();
        return p;
    }
};

}  // namespace rva::panel
