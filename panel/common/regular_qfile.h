// A file for Qt's readers (QImageReader) that can never block the GUI
// thread: QFile or QImageReader given a path would open a FIFO of that name
// with a blocking open and wait for a writer.
#pragma once

#include <QFile>

#include <string>

namespace rva::panel {

// Opens `path` into `file` (not open yet) for reading when it is a regular
// file (or a link to one), without ever blocking: a FIFO, device, socket or
// folder of that name is refused (openRegularFile). false when nothing was
// opened.
bool openRegularQFile(const std::string& path, QFile& file);

}  // namespace rva::panel
