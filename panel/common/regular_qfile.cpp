#include "regular_qfile.h"

#include "file_io.h"

namespace rva::panel {

bool openRegularQFile(const std::string& path, QFile& file) {
    OpenedFile opened = openRegularFile(path);
    if (opened.fd.get() < 0) return false;
    if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return false;
    // The QFile closes the descriptor from now on.
    opened.fd.release();
    return true;
}

}  // namespace rva::panel
