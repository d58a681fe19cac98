#include "desktop/core/program_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace qvd {

void* moduleExport(const char* module, const char* name, QString& whyNot) {
    static std::mutex lock;
    static std::map<std::string, void*> handles;
    const std::lock_guard<std::mutex> guard(lock);
    void*& handle = handles[module];
    if (!handle) handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        whyNot = QStringLiteral("the module %1 cannot be loaded (%2)")
                     .arg(QString::fromUtf8(module), QString::fromLocal8Bit(reason ? reason : "not found"));
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle, name);
    if (!address) {
        whyNot = QStringLiteral("the module %1 has no %2").arg(QString::fromUtf8(module), QString::fromUtf8(name));
        return nullptr;
    }
    return address;
}

}  // namespace qvd
