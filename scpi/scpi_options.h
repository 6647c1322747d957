// The command line of rva236-scpi.
#pragma once

#include <optional>
#include <string>

namespace rva::remote {

struct ScpiOptions {
    int port = 1;                       // --port N: serial port 1..4
    bool startSimulator = false;        // --sim: serve rva236-sim on that port
    std::string address = "127.0.0.1";  // --listen ADDR:PORT
    int tcpPort = 5025;
    std::optional<std::string> setup;  // --setup FILE: run before serving
};

struct ScpiOptionsResult {
    std::optional<ScpiOptions> options;  // set unless --help or an error
    bool help = false;
    std::string error;  // "--port takes 1 to 4, not 7"
};

ScpiOptionsResult parseScpiOptions(int argc, char** argv);
std::string scpiUsage();

}  // namespace rva::remote
