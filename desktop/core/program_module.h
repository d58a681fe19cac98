#pragma once

#include <QString>

namespace qvd {

// An export of one of the program's own modules, the shared objects it
// loads only when it first needs what they do (sending mail, drawing). The
// dynamic loader finds them in the folder the programs are linked to look
// in (beside the build's programs, or the installation's library folder of
// qvdownload). A module once loaded stays loaded. Null when the module or
// its export cannot be found; whyNot then says which and why.
void* moduleExport(const char* module, const char* name, QString& whyNot);

template <typename Function>
Function* moduleFunction(const char* module, const char* name, QString& whyNot) {
    return reinterpret_cast<Function*>(moduleExport(module, name, whyNot));
}

}  // namespace qvd
