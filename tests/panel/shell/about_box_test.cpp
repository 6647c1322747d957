// The About box: its texts, and which system-information viewer
// "System(&S)..." starts, or the message when there is none.
#include "about_box.h"

#include "accessibility_events.h"
#include "recording_presenter.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace rva::panel;

namespace {

// Checks the texts of the About box, the names a screen reader gets for them, and how a
// system-information viewer is chosen. Widgets are found by object name, so those names are part
// of the contract under test. The choice is exercised twice: directly through StartSysInfo, with
// lambdas in place of the real search and launch, and through a click on the button, whose failure
// message lands in the RecordingPresenter. labelText returns a "<no name>" text for a missing
// label, so the comparison fails with a readable message instead of dereferencing null.
QString labelText(const QWidget& box, const char* name) {
    const auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

TEST(AboutBox, ShowsTitleVersionAndDescription) {
    RecordingPresenter presenter;
    AboutBox box(presenter);
    EXPECT_EQ(box.objectName(), QStringLiteral("frmAbout"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About rvapanel"));
    EXPECT_EQ(labelText(box, "lblTitle"), QStringLiteral("rvapanel"));
    EXPECT_EQ(labelText(box, "lblVersion"), QStringLiteral("Version : 2.1.0"));
    EXPECT_EQ(labelText(box, "lblDescription"),
              QStringLiteral("Halvorn Spectrum Analyzer RVA-236 Remote Control System"));
    ASSERT_NE(box.findChild<QLabel*>(QStringLiteral("imgIcon")), nullptr);
    const auto* ok = box.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    const auto* sysInfo = box.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"));
    // Both buttons are dereferenced below, so a missing one has to end the test here.
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(sysInfo, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(sysInfo->text(), QStringLiteral("System(&S)..."));
}

TEST(AboutBox, AScreenReaderHearsWhatItShows) {
    RecordingPresenter presenter;
    AboutBox box(presenter);
    box.show();
    rvatest::expectTextsAreNames(box);
    // The ampersand marks the keyboard shortcut and is not read out: "System(&S)..." becomes
    // "System(S)...".
    EXPECT_EQ(rvatest::accessibleName(box.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))),
              QStringLiteral("System(S)..."));
    EXPECT_EQ(rvatest::accessibleName(box.findChild<QLabel*>(QStringLiteral("lblVersion"))),
              QStringLiteral("Version : 2.1.0"));
    // The icon shows no text: it is named.
    EXPECT_FALSE(rvatest::accessibleName(box.findChild<QLabel*>(QStringLiteral("imgIcon"))).isEmpty());
}

TEST(AboutBox, SystemInfoStartsTheFirstViewerThatIsInstalledAndStarts) {
    // Only the second viewer has arguments, so a mix-up of one viewer's path with another's
    // arguments shows in the comparison.
    const std::vector<SystemInfoViewer> viewers = {{"first", {}}, {"second", {"--system"}}, {"third", {}}};
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        std::vector<std::string> failing;  // found but do not start
        std::string started;               // "" when none
        std::vector<std::string> arguments;
    };
    // In the third case "first" is found but its start returns false, so the search goes on to
    // "second" and starts it with "--system". Where nothing starts, both the path and the
    // arguments stay empty.
    const Case cases[] = {
        {"the first", {"first", "second"}, {}, "/usr/bin/first", {}},
        {"the first missing", {"second", "third"}, {}, "/usr/bin/second", {"--system"}},
        {"the first fails to start", {"first", "second"}, {"first"}, "/usr/bin/second", {"--system"}},
        {"none installed", {}, {}, "", {}},
        {"all fail", {"first", "third"}, {"first", "third"}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string started;
        std::vector<std::string> arguments;
        // An empty path means the program is not installed; otherwise the name gets a made-up
        // folder, so "first" becomes "/usr/bin/first".
        const FindProgram find = [&](const std::string& name) {
            const bool there = std::find(c.installed.begin(), c.installed.end(), name) != c.installed.end();
            return there ? "/usr/bin/" + name : std::string();
        };
        // A failing program returns before anything is recorded, so started and arguments describe
        // only a launch that succeeded.
        const StartProgram start = [&](const std::string& path, const std::vector<std::string>& args) {
            for (const std::string& f : c.failing)
                if (path == "/usr/bin/" + f) return false;
            started = path;
            arguments = args;
            return true;
        };
        // The return value tells whether some viewer started, which matches a non-empty expected
        // path.
        EXPECT_EQ(StartSysInfo(viewers, find, start), !c.started.empty());
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(arguments, c.arguments);
    }
}

TEST(AboutBox, WithoutAViewerTheButtonSaysSo) {
    RecordingPresenter presenter;
    std::vector<std::string> looked;
    AboutBox box(
        presenter, nullptr,
        [&](const std::string& name) {
            looked.push_back(name);
            return std::string();
        },
        [](const std::string&, const std::vector<std::string>&) { return true; });
    // The start function given above would succeed, so the message can only come from the search
    // finding nothing.
    box.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->click();
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0].text, "目前無法提供系統資訊");
    // The names are collected from construction on, so an extra search before the click or a
    // repeated one would also break this count.
    EXPECT_EQ(looked.size(), systemInfoViewers().size()) << "every known viewer was looked for";
}

}  // namespace
