/*
 * Builds the About window and, on request, opens whichever system information program the desktop
 * offers. The constructor lays out icon, texts and buttons and connects the two clicks. The System
 * button runs StartSysInfo over the list from systemInfoViewers, using the find and start
 * functions the box holds, and a message appears when no viewer could be started. Those two
 * functions can be passed in, so the search can run without touching the real system.
 */
#include "about_box.h"

#include "control_names.h"
#include "presenter.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace rva::panel {

namespace {

// Shown to the user in Traditional Chinese: system information cannot be provided at present.
constexpr const char* kNoSystemInfo = "目前無法提供系統資訊";
constexpr const char* kTitle = "rvapanel";

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

std::string findOnPath(const std::string& name) {
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

// Detached, so the viewer keeps running after this program ends. The result tells only whether the
// process was started, not how it fared afterwards.
bool startDetached(const std::string& path, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(path), args);
}

}  // namespace

std::string versionText() { return "Version : " + programVersion(); }

const std::vector<SystemInfoViewer>& systemInfoViewers() {
    // The order is the order of preference, as StartSysInfo stops at the first that starts. The
    // list is built on the first call and lives until the program ends, so the returned reference
    // stays valid.
    static const std::vector<SystemInfoViewer> viewers = {
        {"hardinfo2", {}},   {"hardinfo", {}},
        {"kinfocenter", {}}, {"gnome-control-center", {"info-overview"}},
        {"xfce4-about", {}}, {"mate-system-monitor", {"--show-system-tab"}},
    };
    return viewers;
}

bool StartSysInfo(const std::vector<SystemInfoViewer>& viewers, const FindProgram& find, const StartProgram& start) {
    for (const SystemInfoViewer& viewer : viewers) {
        const std::string path = find(viewer.program);
        // A viewer that is found but fails to start does not end the search; the next one is
        // tried. An empty list gives false.
        if (!path.empty() && start(path, viewer.arguments)) return true;
    }
    return false;
}

// An empty `find` or `start` is replaced by the real search of the PATH or the real detached
// start, so cmdSysInfo_Click can call both without a check.
AboutBox::AboutBox(Presenter& presenter, QWidget* parent, FindProgram find, StartProgram start)
    : QWidget(parent),
      presenter_(presenter),
      find_(find ? std::move(find) : findOnPath),
      start_(start ? std::move(start) : startDetached) {
    setObjectName(QStringLiteral("frmAbout"));
    const QString title = QStringLiteral("rvapanel");
    setWindowTitle(QStringLiteral("About ") + title);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    // A picture: the one label here that shows no text of its own.
    imgIcon->setAccessibleName(QStringLiteral("rvapanel icon"));
    // The picture comes from the application's window icon, which main sets before it makes the
    // program. The label's fixed size holds the layout steady even when there is no icon to show.
    imgIcon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    imgIcon->setFixedSize(72, 72);
    imgIcon->setAlignment(Qt::AlignCenter);
    top->addWidget(imgIcon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    auto* lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    // Scaled from the label's own font rather than set outright, so the title follows the
    // desktop's text size: 10 points become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTitle->setFont(big);
    auto* lblVersion = new QLabel(QString::fromStdString(versionText()), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* lblDescription = new QLabel(QStringLiteral("Halvorn Spectrum Analyzer RVA-236 Remote Control System"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addWidget(lblDescription);
    // Takes up the spare height, so the three labels stay together at the top beside the icon.
    texts->addStretch(1);
    top->addLayout(texts, 1);
    outer->addLayout(top);

    // Line1: two lines, one sunken below one raised, as a groove.
    auto* line1 = separator(this);
    line1->setObjectName(QStringLiteral("Line1(0)"));
    auto* line2 = separator(this);
    line2->setObjectName(QStringLiteral("Line1(1)"));
    // separator makes each line sunken; only this second one is turned, and the pair needs the
    // difference to look like a groove.
    line2->setFrameShadow(QFrame::Raised);
    outer->addWidget(line1);
    outer->addWidget(line2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdSysInfo = new QPushButton(QStringLiteral("System(&S)..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    outer->addLayout(buttons);

    // `this` as the context object ends both connections with the box, so neither lambda can run
    // on a destroyed one.
    connect(cmdOK, &QPushButton::clicked, this, [this] { closeWithFrame(this); });
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { cmdSysInfo_Click(); });
}

void AboutBox::cmdSysInfo_Click() {
    if (!StartSysInfo(systemInfoViewers(), find_, start_)) presenter_.message(kNoSystemInfo, kTitle);
}

}  // namespace rva::panel
