// The control panel and the display window (1000 x 800 pixels) as rvapanel
// puts them together, on the real library of the build, shown on whatever
// platform the benchmark runs (offscreen by default). Message boxes are
// recorded, not shown.
#pragma once

#include "control_panel.h"
#include "display_window.h"
#include "instrument_facade.h"
#include "library_binding.h"
#include "link_executor.h"
#include "qt_dispatcher.h"
#include "recording_presenter.h"
#include "serial_ports.h"

#include <QTemporaryDir>

namespace rva::bench {

struct LivePanel {
    // `ports`: what the panel may ask the system about serial devices.
    explicit LivePanel(panel::SerialPorts* ports = nullptr)
        : panel({state, facade, presenter, gui, display, folder.path().toStdString(), [](int) { return false; }, ports}) {
        display.resize(1000, 800);
        display.show();
        panel.show();
    }

    QTemporaryDir folder;
    panel::RecordingPresenter presenter;
    panel::QtDispatcher gui;
    panel::LibraryBinding library {RVA236_DIR};
    panel::LinkThread link {library, gui};
    panel::MeasurementState state;
    panel::InstrumentFacade facade {link, state.TraceData, gui};
    panel::DisplayWindow display {state};
    panel::ControlPanel panel;
};

}  // namespace rva::bench
