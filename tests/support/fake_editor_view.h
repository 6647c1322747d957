// The controls of frmLimEdit as plain fields, standing in for the window in
// the limit editor's tests and benchmark.
#pragma once

#include "limit_editor.h"

#include <string>
#include <vector>

namespace rva::panel {

// The controls of frmLimEdit as plain fields. The list's selection follows
// showEntries, as the window's list does.
class FakeEditorView : public LimitEditorView {
public:
    std::string freqText() const override { return freq; }
    void setFreqText(const std::string& text) override { freq = text; }
    std::string levelText() const override { return level; }
    void setLevelText(const std::string& text) override { level = text; }
    std::string standardText() const override { return standard; }
    void setStandardText(const std::string& text) override { standard = text; }
    void showEntries(const std::vector<std::string>& entries, int chosen) override {
        shown = entries;
        selected = chosen;
    }
    int selectedEntry() const override { return selected; }
    void redrawPreview() override { ++redraws; }
    void holdBusy() override { ++busy; }
    void releaseBusy() override {
        if (busy == 0)
            releasedUnheld = true;
        else
            --busy;
    }

    std::string freq = "untouched", level = "untouched", standard = "untouched";
    std::vector<std::string> shown {"untouched"};
    int selected = -1;
    int redraws = 0;
    int busy = 0;  // holds not yet released
    bool releasedUnheld = false;
};

}  // namespace rva::panel
