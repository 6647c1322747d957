// Load and unload of the shared library: the line to port 1 is opened when
// the library is loaded and closed when it is unloaded. Only the shared
// library carries this file; the tests link the core without it.
#include "link_state.h"

namespace {

__attribute__((constructor)) void openDefaultPort() {
    // Every failure is ignored: a machine without the port still loads the
    // library, and nothing is reported until a command is tried.
    rva::link::changeComPort(1);
}

__attribute__((destructor)) void closePort() { rva::link::linkState().channel.close(); }

}  // namespace
