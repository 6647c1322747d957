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
};

}  // namespace rva::panel
