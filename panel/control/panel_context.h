// What every unit of the control panel's logic works with besides its own
// controls: the program-wide state, the analyzer, the message boxes, the
// GUI thread's queue and the program's folder.
#pragma once

#include "dispatcher.h"
#include "instrument_facade.h"
#include "measurement_state.h"
#include "presenter.h"
#include "serial_ports.h"

#include <functional>
#include <string>

namespace rva::panel {

struct PanelContext {
    MeasurementState& state;
    InstrumentFacade& facade;
    Presenter& presenter;
    Dispatcher& gui;
    // The program's folder: RVA236.Log and Working/*.lim live there.
    std::string programFolder;
    // Whether serial port n is in use by another application; the window
    // goes on while it is asked.
    PortInUseCheck portInUse;
    // The wall clock as a date value (days since 30 December 1899).
    std::function<double()> now;
    // What the system says about serial devices; without it a pulled
    // adapter is not noticed and a failed open not explained.
    SerialPorts* ports = nullptr;
};

}  // namespace rva::panel
