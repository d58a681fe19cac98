#pragma once

namespace qvd {

// Ctrl-C, and SIGTERM (a service manager's stop) the same way. The signal
// handler only sets a flag: the library runs on this one
// thread and must not be entered from a handler. The prompt's loop and the
// message pump the library calls during long operations look at the flag
// and ask the library to stop (STOPIT) from the program's own flow.
// A closed pipe on standard output is not a signal either: the write fails
// and the program goes on with what it has to save.
void catchInterrupt();
bool interrupted();

}  // namespace qvd
