#include "zulog.h"

#include "logging.h"

namespace zulog {

// The source position in each line's prefix is the call below, the same for every message of a level.
void Debug(const QString& message) {
    logging::Debug(message);
}
void Info(const QString& message) {
    logging::Info(message);
}
void Error(const QString& message) {
    logging::Error(message);
}

} // namespace zulog
