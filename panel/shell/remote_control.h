// Remote control from the window: Utility > "Remote control..." turns the
// SCPI server on or off and sets where it listens (loopback by default,
// any other address only when the operator chooses it, with a plain
// warning). The status line shows "Remote: N client(s)" while it runs.
// The choice is remembered in rvapanel-remote.ini beside the state file,
// and the server starts again with the program when it was on.
//
// File > "Save setup..." and "Load setup..." keep the settings as a file of
// SCPI commands (.scpi), run through the same interpreter as a client's
// lines. Both work off the GUI thread: the commands reach the control
// panel as a client's do.
#pragma once

#include "disk_writer.h"
#include "dispatcher.h"
#include "presenter.h"
#include "worker_threads.h"

#include <QDialog>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace rva::remote {
class ScpiServer;
}

namespace rva::panel {

class ControlPanel;
class MainWindow;
class WindowInstrument;
class WindowKeeper;

inline constexpr std::string_view kRemoteSettingsFileName = "rvapanel-remote.ini";

struct RemoteSettings {
    bool on = false;
    std::string address = "127.0.0.1";
    int port = 5025;
    bool operator==(const RemoteSettings&) const = default;
};
// "on=1\nlisten=127.0.0.1:5025\n".
std::string formatRemoteSettings(const RemoteSettings& settings);
// Unknown keys and malformed lines leave the defaults.
RemoteSettings parseRemoteSettings(std::string_view text);
// 127.0.0.1 and the rest of 127.0.0.0/8: only this computer reaches it.
bool isLoopback(std::string_view address);

// The dialog of Utility > "Remote control..." (frmRemote).
class RemoteDialog : public QDialog {
public:
    RemoteDialog(const RemoteSettings& settings, QWidget* parent = nullptr);
    RemoteSettings settings() const;

private:
    void showWarning();

    QCheckBox* on_ = nullptr;
    QLineEdit* address_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLabel* warning_ = nullptr;
};

class RemoteControl {
public:
    struct Services {
        MainWindow& main;
        ControlPanel& panel;
        Presenter& presenter;
        DiskWriter& writer;
        Dispatcher& gui;
        std::string programFolder;
    };
    explicit RemoteControl(Services services);
    // Stops the server (the calls of clients under way give up first).
    ~RemoteControl();
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    // Reads rvapanel-remote.ini; starts the server when it was on.
    void restore();
    // Utility > "Remote control...".
    void openDialog();
    // Starts (or restarts) the server with `settings`, or stops it when
    // they say off, and remembers them. A server that cannot start is told
    // with the address and the reason.
    void apply(const RemoteSettings& settings);
    const RemoteSettings& settings() const { return settings_; }
    // "ADDR:PORT" while the server listens, else "".
    std::string listening() const;

    // File > "Save setup..." and "Load setup...".
    void saveSetup();
    void loadSetup();
    // No setup is being saved or loaded off the GUI thread just now.
    bool setupsIdle() const { return setups_.allFinished(); }
    // The folder setups are kept in by name (:MMEMory:STORe:STATe).
    std::string setupsFolder() const;
    std::string settingsPath() const;

private:
    void stopServer();
    void showClients(int clients);

    Services s_;
    RemoteSettings settings_;
    std::unique_ptr<WindowInstrument> instrument_;
    std::unique_ptr<remote::ScpiServer> server_;
    std::unique_ptr<WindowKeeper> keeper_;
    // The clients' lines and the setups take turns on the instrument.
    std::mutex turn_;
    WorkerThreads setups_;
};

}  // namespace rva::panel
