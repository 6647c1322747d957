// The two limit slots of the control panel, "Limit 1" and "Limit 2": each
// a selector listing the limit files of the working folder and a check box
// that switches its line on the display.
#pragma once

#include "limit_file.h"
#include "limit_verdict.h"
#include "presenter.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace rva::panel {

// chkLim(slot), cboLim(slot) and cboLimRole(slot), slot 0 ("Limit 1") or
// 1 ("Limit 2"), as the slots' logic shows them; what the operator does
// reaches the logic as events.
class LimitPanel {
public:
    virtual ~LimitPanel() = default;
    // Fills cboLim(slot) with `choices` and shows the first.
    virtual void setChoices(int slot, const std::vector<std::string>& choices) = 0;
    // chkLim(slot) checked or not, and cboLim(slot) showing `selection`:
    // a slot set from elsewhere (a remote client).
    virtual void showSlot(int slot, bool on, const std::string& selection) = 0;
};

class LimitSlots {
public:
    static constexpr int kSlots = 2;

    // `panel` and `presenter` must outlive the object. `redraw` draws the
    // display (DrawGrid, DrawTrace) without clearing it first.
    LimitSlots(LimitPanel& panel, Presenter& presenter, std::function<void()> redraw, std::string workingFolder);

    // RefreshLimitSelector: both selectors list "NONE" and then the limit
    // names of the working folder, and show "NONE".
    void RefreshLimitSelector();
    // cboLim(slot) click on `name`: a limit name loads that file into the
    // slot, in file order, and the display is redrawn. A file that cannot
    // be read is reported with its path and the reason, and the slot keeps
    // its points.
    void selected(int slot, const std::string& name);
    // chkLim(slot) click: redraw.
    void checked(int slot, bool on);
    // cboLimRole(slot): the line judged as an upper or lower limit, or only
    // drawn; redraw.
    void roleChosen(int slot, LimitRole role);
    // A slot set from elsewhere (a remote client), shown in its controls:
    // the limit file `name` chosen (as selected()), or the slot switched.
    void choose(int slot, const std::string& name);
    void switchOn(int slot, bool on);

    // What each slot is set to: on, the name shown ("NONE" or a limit
    // name), the role.
    bool on(int slot) const { return slots_.at(static_cast<std::size_t>(slot)).on; }
    const std::string& selection(int slot) const { return slots_.at(static_cast<std::size_t>(slot)).selection; }
    LimitRole role(int slot) const { return slots_.at(static_cast<std::size_t>(slot)).role; }
    // The points of the first slot that is on with a limit file chosen and
    // the role Upper; none without one.
    std::vector<LimitPoint> upperPoints() const;

    // The points of a slot: at start-up one zero point; after a selection
    // those of the file (none for an empty file).
    const std::vector<LimitPoint>& points(int slot) const { return lines_.at(static_cast<std::size_t>(slot)); }
    const std::string& workingFolder() const { return workingFolder_; }

private:
    LimitPanel& panel_;
    Presenter& presenter_;
    std::function<void()> redraw_;
    std::string workingFolder_;
    std::array<std::vector<LimitPoint>, kSlots> lines_ {std::vector<LimitPoint>(1), std::vector<LimitPoint>(1)};
    struct Slot {
        bool on = false;
        std::string selection = "NONE";
        LimitRole role = LimitRole::Line;
    };
    std::array<Slot, kSlots> slots_ {};
};

}  // namespace rva::panel
