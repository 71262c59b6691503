// Mending a recording cut off by a crash or a power loss: its streams are copied into a finished
// file of the same container (headers, length and index written), which replaces it only once it
// reads back.
#pragma once

#include <QString>

namespace sd {

struct RepairResult {
    bool ok = false;
    double seconds = 0; // length of the mended file
    QString error;
};

// Blocks until done (bounded): call it off the user-interface thread. The container follows the
// extension as in GstGrabber::startRecording. The original stays as it is unless the mended copy
// decodes and is about as long as what the original held.
RepairResult RepairRecording(const QString& file);

} // namespace sd
