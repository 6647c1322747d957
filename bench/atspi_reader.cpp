// A stand-in for a screen reader on the AT-SPI bus, for benchmarks of the
// program as a user of one has it: it asks the registry for the events a
// screen reader listens to (so that Qt's bridge in the program sends them),
// and for each event it gets it asks the object back for what it would
// read out: its name, role and states, and its value when the value
// changed. The program answers those questions on its GUI thread, as it
// does for a real screen reader.
//
//   atspi_reader [--ancestors] [seconds]
//
// With --ancestors it also walks from the object up to the application as a
// screen reader does to place it (each ancestor's name, role, states,
// children and index). Needs a session bus with an AT-SPI bus
// (at-spi-bus-launcher); runs for `seconds` (default: until it is ended)
// and prints every two seconds the events heard and the questions asked
// so far.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The events Orca asks for, as the registry names them.
const char* const kEvents[] = {
    "object:children-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
    "object:state-changed",
    "object:text-changed",
    "object:text-caret-moved",
    "object:value-changed",
    "object:selection-changed",
    "object:active-descendant-changed",
    "window:activate",
    "window:deactivate",
    "focus:",
};

class Reader : public QObject {
    Q_OBJECT
public:
    Reader(QDBusConnection bus, bool ancestors) : bus_(std::move(bus)), ancestors_(ancestors) {}

public slots:
    void handle(const QDBusMessage& event) {
        ++events_;
        const QString app = event.service();
        const QString path = event.path();
        property(app, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name"));
        ask(app, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        ask(app, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (event.member() == QLatin1String("PropertyChange") && !event.arguments().isEmpty() &&
            event.arguments().front().toString() == QLatin1String("accessible-value"))
            property(app, path, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"));
        if (!ancestors_) return;
        QString at = path;
        for (int depth = 0; depth < 32; ++depth) {
            const QDBusMessage parent =
                property(app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Parent"));
            if (parent.type() != QDBusMessage::ReplyMessage || parent.arguments().isEmpty()) return;
            const QDBusArgument reference =
                parent.arguments().front().value<QDBusVariant>().variant().value<QDBusArgument>();
            QString service;
            QDBusObjectPath object;
            reference.beginStructure();
            reference >> service >> object;
            reference.endStructure();
            if (service != app || object.path().endsWith(QLatin1String("/null"))) return;
            at = object.path();
            property(app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name"));
            property(app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("ChildCount"));
            ask(app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
            ask(app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
            ask(app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetIndexInParent"));
            ask(app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        }
    }

public:
    void report() {
        if (events_ == reported_) return;
        reported_ = events_;
        std::printf("atspi_reader: %lld events heard, %lld questions asked, %.0f ms waiting for answers\n", events_,
                    questions_, static_cast<double>(waitingNs_) / 1e6);
        std::fflush(stdout);
    }

private:
    QDBusMessage property(const QString& app, const QString& path, const QString& interface, const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(app, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << interface << name;
        return send(call);
    }
    QDBusMessage ask(const QString& app, const QString& path, const QString& interface, const QString& method) {
        return send(QDBusMessage::createMethodCall(app, path, interface, method));
    }
    QDBusMessage send(const QDBusMessage& call) {
        QElapsedTimer t;
        t.start();
        QDBusMessage reply = bus_.call(call, QDBus::Block, 25000);
        waitingNs_ += t.nsecsElapsed();
        ++questions_;
        return reply;
    }

    QDBusConnection bus_;
    bool ancestors_ = false;
    long long events_ = 0;
    long long reported_ = 0;
    long long questions_ = 0;
    long long waitingNs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    bool ancestors = false;
    int seconds = 0;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--ancestors") == 0)
            ancestors = true;
        else
            seconds = std::atoi(argv[k]);
    }

    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) {
        std::fprintf(stderr, "atspi_reader: no AT-SPI bus on the session bus: %s\n",
                     qPrintable(address.errorMessage()));
        return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().front().toString(), "a11y");
    if (!bus.isConnected()) {
        std::fprintf(stderr, "atspi_reader: cannot join the AT-SPI bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }

    Reader reader(bus, ancestors);
    for (const char* interface :
         {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window", "org.a11y.atspi.Event.Focus"})
        bus.connect(QString(), QString(), QLatin1String(interface), QString(), &reader, SLOT(handle(QDBusMessage)));
    for (const char* event : kEvents) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        call << QString::fromLatin1(event) << QStringList {} << QString();
        const QDBusMessage reply = bus.call(call);
        if (reply.type() == QDBusMessage::ErrorMessage)
            std::fprintf(stderr, "atspi_reader: %s not registered: %s\n", event, qPrintable(reply.errorMessage()));
    }
    std::printf("atspi_reader: listening\n");
    std::fflush(stdout);

    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] { reader.report(); });
    report.start(2000);
    if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    reader.report();
    return rc;
}

#include "atspi_reader.moc"
