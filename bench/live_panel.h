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

#include <memory>

namespace rva::bench {

struct LivePanel {
    // `systemPorts`: the panel asks the system about serial devices, as
    // rvapanel does; otherwise it knows of none.
    explicit LivePanel(bool systemPorts = false)
        : ports(systemPorts ? std::make_unique<panel::SystemSerialPorts>(gui) : nullptr),
          panel({state, facade, presenter, gui, display, folder.path().toStdString(),
                 [](int) -> panel::Task<bool> { co_return false; }, ports.get(), &writer}) {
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
    std::unique_ptr<panel::SystemSerialPorts> ports;
    // The panel's writer, as the program's: both lanes.
    panel::DiskWriterThread writer {gui};
    panel::ControlPanel panel;
};

}  // namespace rva::bench
