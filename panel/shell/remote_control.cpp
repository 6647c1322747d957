/*
 * Lets clients drive the panel with SCPI commands over TCP, and saves and loads setups made of
 * such commands. The client sessions and the setup tasks share one WindowInstrument, and the mutex
 * turn_ lets one of them use it at a time. They work off the GUI thread and post back to it what
 * concerns the status text, the message boxes and the file writer. Settings come from the file or
 * the dialog into apply(), which stops the old server, stores the settings and starts a new server
 * if they say so.
 */
#include "remote_control.h"

#include "file_io.h"
#include "main_window.h"
#include "scpi_server.h"
#include "scpi_session.h"
#include "settings_lines.h"
#include "window_instrument.h"
#include "window_keeper.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <charconv>
#include <filesystem>

namespace rva::panel {

namespace {

constexpr const char* kTitle = "Remote control";
const Presenter::Filter kSetupFilter {{"RVA-236 setup", "*.scpi"}};
// A setup is a few hundred bytes of commands.
constexpr std::size_t kMaxSetupBytes = 1024 * 1024;

// A client's interpreter that takes its turn with the setups: the window's
// instrument serves one call at a time. Clients never wait for each other
// here, the server already runs their lines one at a time.
class TurnTakingSession : public remote::LineHandler {
public:
    // Each client gets its own ScpiSession, while the instrument and the mutex are shared. Both
    // are held by reference and must outlive the session.
    TurnTakingSession(remote::ScpiInstrument& instrument, std::string setups, std::mutex& turn)
        : session_(instrument, std::move(setups)),
          turn_(turn) {}
    std::string execute(std::string_view message) override {
        // Held for the whole message, so a setup cannot cut in between its commands. A message
        // that arrives during a setup waits here until the setup is through.
        const std::lock_guard lock(turn_);
        return session_.execute(message);
    }
    void lineTooLong() override { session_.lineTooLong(); }

private:
    remote::ScpiSession session_;
    std::mutex& turn_;
};

std::string portText(int port) {
    // Eight characters hold the five digits of 65535, the highest port that the dialog and the
    // parser let through.
    char digits[8];
    return std::string(charsWritten(digits, std::to_chars(digits, digits + sizeof digits, port)));
}

}  // namespace

std::string formatRemoteSettings(const RemoteSettings& settings) {
    return std::string(settings.on ? "on=1\n" : "on=0\n") + "listen=" + settings.address + ":" +
           portText(settings.port) + "\n";
}

// Starts from the defaults and replaces only what reads properly, so an empty or damaged text
// still gives usable settings. A return inside the callback skips that one line and not the rest.
RemoteSettings parseRemoteSettings(std::string_view text) {
    RemoteSettings settings;
    forEachSetting(text, [&](std::string_view key, std::string_view value) {
        if (key == "on") {
            const std::vector<int> n = settingNumbers<int>(value);
            if (n.size() == 1) settings.on = n[0] != 0;
        } else if (key == "listen") {
            // The last colon splits off the port, so an address may hold colons itself: "::1:5025"
            // gives "::1" and 5025. Address and port are set together or not at all; "host:70000"
            // changes neither.
            const std::size_t colon = value.rfind(':');
            if (colon == std::string_view::npos || colon == 0) return;
            const std::vector<int> port = settingNumbers<int>(value.substr(colon + 1));
            if (port.size() != 1 || port[0] < 1 || port[0] > 65535) return;
            settings.address = std::string(value.substr(0, colon));
            settings.port = port[0];
        }
    });
    return settings;
}

bool isLoopback(std::string_view address) {
    in_addr parsed {};
    const std::string text(address);
    return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

// --- The dialog ------------------------------------------------------------------------------

RemoteDialog::RemoteDialog(const RemoteSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRemote"));
    setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(this);
    on_ = new QCheckBox(QStringLiteral("Serve remote clients over SCPI (TCP)"), this);
    on_->setObjectName(QStringLiteral("chkRemoteOn"));
    on_->setChecked(settings.on);
    layout->addWidget(on_);
    auto* form = new QFormLayout;
    address_ = new QLineEdit(QString::fromStdString(settings.address), this);
    address_->setObjectName(QStringLiteral("txtRemoteAddress"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("txtRemotePort"));
    port_->setRange(1, 65535);
    port_->setValue(settings.port);
    auto* addressLabel = new QLabel(QStringLiteral("&Address:"), this);
    addressLabel->setBuddy(address_);
    auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
    portLabel->setBuddy(port_);
    form->addRow(addressLabel, address_);
    form->addRow(portLabel, port_);
    layout->addLayout(form);
    warning_ = new QLabel(this);
    warning_->setObjectName(QStringLiteral("lblRemoteWarning"));
    warning_->setWordWrap(true);
    warning_->setTextFormat(Qt::PlainText);
    // Wide enough for the warning in a few lines.
    warning_->setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    layout->addWidget(warning_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(address_, &QLineEdit::textChanged, this, [this] { showWarning(); });
    // The address was filled in before the signal was connected, so the first check has to be made
    // by hand.
    showWarning();
}

void RemoteDialog::showWarning() {
    const std::string address = address_->text().trimmed().toStdString();
    QString text;
    if (!isLoopback(address))
        text = QStringLiteral(
            "Warning: with an address other than 127.0.0.1, anyone who can reach this computer on that port can set "
            "the analyzer and read its sweeps, without a password.");
    warning_->setText(text);
    warning_->setVisible(!text.isEmpty());
    // The dialog grows with the warning and shrinks back without it.
    adjustSize();
}

RemoteSettings RemoteDialog::settings() const {
    return {on_->isChecked(), address_->text().trimmed().toStdString(), port_->value()};
}

// --- The host ---------------------------------------------------------------------------------

RemoteControl::RemoteControl(Services services) : s_(std::move(services)) {
    instrument_ = std::make_unique<WindowInstrument>(s_.panel, s_.gui);
    keeper_ = std::make_unique<WindowKeeper>(
        s_.writer, s_.presenter, s_.main, settingsPath(), kTitle,
        [this] { keeper_->write(formatRemoteSettings(settings_)); }, [] { return nullptr; });
}

RemoteControl::~RemoteControl() {
    // A client's call waiting for the GUI thread gives up, so that the
    // server's thread can end now.
    instrument_->close();
    stopServer();
    // Setup tasks hold a plain pointer to the instrument and a reference to turn_, so they must
    // end before these members are destroyed.
    setups_.joinAll();
}

std::string RemoteControl::settingsPath() const {
    return s_.programFolder + "/" + std::string(kRemoteSettingsFileName);
}

std::string RemoteControl::setupsFolder() const { return s_.programFolder + "/Setups"; }

void RemoteControl::restore() {
    keeper_->read([this](const std::string& text) {
        if (text.empty()) return;
        const RemoteSettings settings = parseRemoteSettings(text);
        // Kept even when the remote control is off, so that the dialog opens with the saved
        // address and port.
        settings_ = settings;
        if (settings.on) apply(settings);
    });
}

void RemoteControl::openDialog() {
    RemoteDialog dialog(settings_, &s_.main);
    if (dialog.exec() != QDialog::Accepted) return;
    apply(dialog.settings());
}

void RemoteControl::apply(const RemoteSettings& settings) {
    // The old server goes first, so that its port is free when the new settings name the same one.
    // This also happens when only the address changes or nothing does.
    stopServer();
    settings_ = settings;
    keeper_->write(formatRemoteSettings(settings_));
    if (!settings.on) return;
    remote::ScpiServer::Options options;
    options.address = settings.address;
    options.port = settings.port;
    WindowInstrument* instrument = instrument_.get();
    const std::string setups = setupsFolder();
    std::mutex& turn = turn_;
    // Captures the instrument, the folder and the mutex instead of this, so making a session does
    // not read members that the GUI thread may be changing.
    options.newClient = [instrument, setups, &turn] {
        return std::make_unique<TurnTakingSession>(*instrument, setups, turn);
    };
    Dispatcher& gui = s_.gui;
    // The count is posted to the GUI thread, because showClients() touches the main window and
    // server_.
    options.clientsChanged = [this, &gui](int clients) { gui.post([this, clients] { showClients(clients); }); };
    auto server = std::make_unique<remote::ScpiServer>(std::move(options));
    // An empty text means the server started. server_ is set only after that, so listening() and
    // showClients() treat a failed server as none.
    if (const std::string error = server->start(); !error.empty()) {
        s_.presenter.message(error + "\nThe remote control is off.", kTitle);
        // Stored as off, so the next restore() does not try the failing address again; address and
        // port stay for the dialog.
        settings_.on = false;
        keeper_->write(formatRemoteSettings(settings_));
        return;
    }
    server_ = std::move(server);
    showClients(0);
}

void RemoteControl::stopServer() {
    if (!server_) return;
    server_->stop();
    server_.reset();
    s_.main.showRemoteStatus({});
}

void RemoteControl::showClients(int clients) {
    // A count posted before the server stopped can arrive after it; without this check it would
    // bring back the status that stopServer() cleared.
    if (!server_) return;
    s_.main.showRemoteStatus(QStringLiteral("Remote: %1 client(s)").arg(clients));
}

std::string RemoteControl::listening() const { return server_ ? server_->listening() : std::string(); }

void RemoteControl::saveSetup() {
    // The dialog opens in the setups folder, made at first use.
    std::error_code ignored;
    std::filesystem::create_directories(setupsFolder(), ignored);
    const std::optional<std::string> chosen = s_.presenter.saveFile("Save setup", setupsFolder(), kSetupFilter);
    if (!chosen || chosen->empty()) return;
    std::string path = *chosen;
    // "bench" becomes "bench.scpi". The size test comes first because substr() would get a
    // wrapped-around position for a shorter path. The comparison minds case, so "bench.SCPI"
    // becomes "bench.SCPI.scpi".
    if (path.size() < 5 || path.substr(path.size() - 5) != ".scpi") path += ".scpi";
    WindowInstrument* instrument = instrument_.get();
    Presenter& presenter = s_.presenter;
    Dispatcher& gui = s_.gui;
    DiskWriter& writer = s_.writer;
    // The setup is asked of the panel as a client asks, off the GUI thread.
    std::mutex& turn = turn_;
    setups_.start([instrument, path, &presenter, &gui, &writer, &turn] {
        std::string text;
        {
            // One turn covers the whole text, so no client can change a setting halfway through.
            // It ends before the writing, which needs no instrument.
            const std::lock_guard lock(turn);
            text = remote::setupText(*instrument);
        }
        gui.post([path, text = std::move(text), &presenter, &writer] {
            // Shared by the two functions below: the first fills it in while writing, the second
            // reads it to report a failure.
            auto error = std::make_shared<std::string>();
            writer.submit(
                [path, text, error] {
                    // Only a view: the bytes belong to the text captured by this function, which
                    // lives until the write is done.
                    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                              text.size());
                    *error = replaceFile(path, bytes, OldTail::Drop);
                },
                [error, &presenter] {
                    if (!error->empty()) presenter.message(*error + "\nThe setup was not saved.", kTitle);
                });
        });
    });
}

void RemoteControl::loadSetup() {
    const std::optional<std::string> chosen = s_.presenter.openFile("Load setup", setupsFolder(), kSetupFilter);
    if (!chosen || chosen->empty()) return;
    const std::string path = *chosen;
    WindowInstrument* instrument = instrument_.get();
    Presenter& presenter = s_.presenter;
    Dispatcher& gui = s_.gui;
    const std::string setups = setupsFolder();
    std::mutex& turn = turn_;
    setups_.start([instrument, path, setups, &presenter, &gui, &turn] {
        // Read before the turn is taken, so a slow disk does not keep the clients waiting.
        const SmallFile file = readSmallFile(path, kMaxSetupBytes);
        std::string error = file.error;
        if (error.empty()) {
            const std::lock_guard lock(turn);
            error = remote::runSetup(*instrument, file.text, setups);
            // Errors from running the setup get the path in front, while a read error is shown as
            // readSmallFile() gave it.
            if (!error.empty()) error = path + ": " + error;
        }
        if (!error.empty())
            gui.post([error, &presenter] { presenter.message(error + "\nThe setup was not loaded whole.", kTitle); });
    });
}

}  // namespace rva::panel
