// The bounds of one run: a deadline for the whole run, and SIGTERM (the workstation giving up on
// the run) ending it as a failure of the operation, so that its temporary files go and its log
// says why. Every wait for the service asks here how long it may last.
#pragma once

#include <QString>

namespace runlimits {

// Starts the run's clock (deadlineSeconds from now); from here on SIGTERM ends the run.
void Start(int deadlineSeconds);

// Milliseconds a wait may still last: timeoutMs, or less when the deadline comes first (0 once it
// has passed or the run was ended).
int WaitBudgetMs(int timeoutMs);
// A descriptor that becomes readable once SIGTERM arrived (poll it beside the socket); -1 before
// Start.
int WakeFd();

// True once the deadline has passed or SIGTERM arrived.
bool Over();
// Why the run is over ("the run's deadline of 600 s passed", "the run was ended by SIGTERM"),
// empty while it is not.
QString OverReason();

} // namespace runlimits
