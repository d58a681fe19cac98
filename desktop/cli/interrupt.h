#pragma once

namespace qvd {

// Ctrl-C. The signal handler only sets a flag: the library runs on this one
// thread and must not be entered from a handler. The prompt's loop and the
// message pump the library calls during long operations look at the flag
// and ask the library to stop (STOPIT) from the program's own flow.
void catchInterrupt();
bool interrupted();

}  // namespace qvd
