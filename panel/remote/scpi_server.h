// The SCPI server: a TCP listener on ADDR:PORT (127.0.0.1:5025 by
// default) for up to kMaxClients clients at a time, each with a session of
// its own. Lines end with "\n" ("\r\n" accepted). Commands of all clients
// run one at a time, in the order their lines arrive; a query's answer is
// written before the client's next line is read. Runs on threads of its
// own: nothing here ever runs on, or waits for, the GUI thread.
#pragma once

#include "scpi_session.h"

#include <functional>
#include <memory>
#include <string>

namespace rva::remote {

inline constexpr int kMaxClients = 8;
inline constexpr int kDefaultScpiPort = 5025;

class ScpiServer {
public:
    struct Options {
        std::string address = "127.0.0.1";  // dotted IPv4, or "0.0.0.0" for every interface
        int port = kDefaultScpiPort;        // 0: one the system chooses (tests)
        // A handler for each client that connects; called on the server's
        // thread.
        std::function<std::unique_ptr<LineHandler>()> newClient;
        // The number of clients connected, each time it changes; called on
        // the server's thread.
        std::function<void(int clients)> clientsChanged;
    };

    explicit ScpiServer(Options options);
    // Stops the server.
    ~ScpiServer();
    ScpiServer(const ScpiServer&) = delete;
    ScpiServer& operator=(const ScpiServer&) = delete;

    // Starts listening. "" on success, else "<address>:<port>: <reason>".
    std::string start();
    // "ADDR:PORT" the server accepts connections on (the port the system
    // chose when 0 was asked for); "" while it does not listen.
    std::string listening() const;
    // Closes every connection and the listener, and ends the threads; a
    // command under way runs to its end first. Calling it again does
    // nothing.
    void stop();
    int clients() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rva::remote
