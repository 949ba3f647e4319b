// The check's signal handling: SIGPIPE is caught by a handler that does nothing, so a
// write to a vanished reader fails with EPIPE; the first SIGINT wakes every wait of the
// driver's flow through a descriptor that stays readable from then on.
#pragma once

namespace tsg {

// Installs both handlers and puts SIGCHLD back to its default action; safe to call again
// (a test starts each case afresh).
void installSignalHandlers();
// Readable once the first SIGINT has arrived; -1 before installSignalHandlers.
int interruptDescriptor();
bool interruptArrived();
// Raises Interrupted if the first SIGINT has arrived.
void throwIfInterrupted();
// Ends the process by SIGINT with its default action; exits 255 should that not kill it.
[[noreturn]] void endBySigint();

}  // namespace tsg
