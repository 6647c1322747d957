/*
 * Keeps a switch, a chosen name, a role and a list of points for each limit slot, and asks for a
 * redraw when an event changes them. Operator events enter through selected, checked and
 * roleChosen; choose and switchOn reuse those handlers, then write the resulting state back to the
 * panel. Name and points are stored apart, so points count only together with the name.
 */
#include "limit_slots.h"

#include <utility>

namespace rva::panel {

namespace {

constexpr const char* kNone = "NONE";

}  // namespace

LimitSlots::LimitSlots(LimitPanel& panel, Presenter& presenter, std::function<void()> redraw, std::string workingFolder)
    : panel_(panel),
      presenter_(presenter),
      redraw_(std::move(redraw)),
      workingFolder_(std::move(workingFolder)) {}

void LimitSlots::RefreshLimitSelector() {
    std::vector<std::string> choices {kNone};
    for (auto& name : listLimitNames(workingFolder_)) choices.push_back(std::move(name));
    for (int slot = 0; slot < kSlots; ++slot) {
        slots_.at(static_cast<std::size_t>(slot)).selection = choices.front();
        panel_.setChoices(slot, choices);
    }
}

void LimitSlots::selected(int slot, const std::string& name) {
    // at() throws for a slot outside 0..1, before anything has changed.
    slots_.at(static_cast<std::size_t>(slot)).selection = name;
    // "NONE" reads no file and leaves the old points in place; upperPoints skips them by the name.
    if (name != kNone) {
        const LimitReadResult read = readLimitFile(workingFolder_ + "/" + name + std::string(kLimitFileExtension));
        if (read.status == LimitReadStatus::NotFound || read.status == LimitReadStatus::Unreadable) {
            presenter_.message(read.error + "\nThe limit line was not loaded.", "Limit");
            return;
        }
        // An empty file is an empty line: nothing is drawn for it, rather
        // than the slot's old line under the new name.
        lines_.at(static_cast<std::size_t>(slot)) = read.points;
    }
    redraw_();
}

std::vector<LimitPoint> LimitSlots::upperPoints() const {
    // Slot 0 wins when both qualify: the lines are not merged.
    for (int slot = 0; slot < kSlots; ++slot)
        if (on(slot) && selection(slot) != kNone && role(slot) == LimitRole::Upper) return points(slot);
    return {};
}

void LimitSlots::checked(int slot, bool on) {
    slots_.at(static_cast<std::size_t>(slot)).on = on;
    redraw_();
}

void LimitSlots::choose(int slot, const std::string& name) {
    selected(slot, name);
    // Runs after selected, so the panel gets the stored name, even when the file could not be
    // read.
    panel_.showSlot(slot, on(slot), selection(slot));
}

void LimitSlots::switchOn(int slot, bool on) {
    checked(slot, on);
    panel_.showSlot(slot, on, selection(slot));
}

void LimitSlots::roleChosen(int slot, LimitRole role) {
    slots_.at(static_cast<std::size_t>(slot)).role = role;
    redraw_();
}

}  // namespace rva::panel
