// Every message box and file dialog of the program goes through this one
// small interface: the windows call it, the GUI answers with real dialogs,
// and tests answer with a recorder that never blocks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rva::panel {

class Presenter {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Presenter() = default;

    // A message box with a fixed text and title; returns the button pressed
    // (Ok for a box with a single OK button).
    virtual Answer message(const std::string& text, const std::string& title, Buttons buttons = Buttons::Ok) = 0;

    // File dialogs. `filter` is a list of (description, pattern) pairs such
    // as {"Trace Record(*.spf)", "*.spf"}. The chosen path, or nothing when
    // the user cancels.
    using Filter = std::vector<std::pair<std::string, std::string>>;
    virtual std::optional<std::string> openFile(const std::string& title, const std::string& startPath,
                                                const Filter& filter) = 0;
    virtual std::optional<std::string> saveFile(const std::string& title, const std::string& startPath,
                                                const Filter& filter) = 0;

    // A save dialog that also tells which entry of `filter` was chosen
    // (its index), for a caller that takes the file type from it. Without
    // an answer of its own a presenter asks saveFile and tells no entry
    // (filterIndex -1).
    struct SaveChoice {
        std::string path;
        int filterIndex = -1;
    };
    virtual std::optional<SaveChoice> saveFileWithType(const std::string& title, const std::string& startPath,
                                                       const Filter& filter) {
        auto path = saveFile(title, startPath, filter);
        if (!path) return std::nullopt;
        return SaveChoice {std::move(*path), -1};
    }
};

}  // namespace rva::panel
