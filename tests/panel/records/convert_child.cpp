// convert_child IN OUT: converts the trace record file IN into OUT as
// rva236-convert does, but with the named temporary files of a file system
// that has no unnamed ones, for the kill test. Prints the temporary file's
// path once it is created, flushes, and converts until the end.
#include "file_io.h"
#include "record_converter.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: convert_child IN OUT\n", stderr);
        return 2;
    }
    rva::panel::setNamedTemporariesForTesting(true);
    rva::panel::RecordConversion conversion(argv[1], argv[2]);
    if (!conversion.ok()) {
        std::fprintf(stderr, "convert_child: %s\n", conversion.error().c_str());
        return 1;
    }
    std::printf("%s\n", conversion.temporaryPath().c_str());
    std::fflush(stdout);
    while (conversion.step(4096)) {
    }
    const std::string error = conversion.finish();
    if (!error.empty()) {
        std::fprintf(stderr, "convert_child: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
