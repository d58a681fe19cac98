// The translation workbook as the program reads it: the input is the .xls
// file, parsed in the reader's child process. What comes back is a sheet of
// whole rows or nothing. A sanitizer error in the child would only cost the
// child, so the child's death is passed back through a shared page: one in
// the program's own code is reported here as this input's crash; one with
// the spreadsheet library on the stack is what the child is there to
// contain, and is counted only.
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "desktop/core/translation_table.h"
#include "desktop/core/workbook_reader.h"
#include "input_file.h"

namespace {

enum ChildDeath { kNone, kInOwnCode, kInParser };

std::atomic<int>* childDied = nullptr;
unsigned long containedDeaths = 0;

bool parserOnStack() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libfreexl"))
            return true;
    }
    return false;
}

void markChildDeath() { childDied->store(parserOnStack() ? kInParser : kInOwnCode); }

// Runs in every child the reader forks.
void watchChild() { __sanitizer_set_death_callback(markChildDeath); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) __builtin_trap();
    childDied = new (page) std::atomic<int>(kNone);
    if (::pthread_atfork(nullptr, nullptr, watchChild) != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static zorvik::fuzz::InputFile file("qvd-workbook-fuzz");
    const QString path = QString::fromStdString(file.write(std::span<const uint8_t>(input, size)).string());
    const auto sheet = qvd::readWorkbookSheet(path, qvd::kTranslationFields);
    switch (childDied->exchange(kNone)) {
        case kInOwnCode:
            __builtin_trap();
        case kInParser:
            if (++containedDeaths % 100 == 1)
                std::fprintf(stderr, "workbook_fuzz: %lu faults inside the spreadsheet library contained\n",
                             containedDeaths);
            return 0;
        default:
            break;
    }
    if (sheet) {
        for (const QStringList& row : *sheet)
            if (row.size() != qvd::kTranslationFields) __builtin_trap();
    }
    return 0;
}
