// The translation workbook as the program reads it: the input is the .xls
// file, parsed in the reader's child process. What comes back is a sheet of
// whole rows or nothing. A sanitizer error in the child would only cost the
// child, so the child's death is passed back through a shared page and
// reported here as this input's crash.
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "desktop/core/translation_table.h"
#include "desktop/core/workbook_reader.h"
#include "input_file.h"

namespace {

std::atomic<int>* childDied = nullptr;

void markChildDeath() { childDied->store(1); }

// Runs in every child the reader forks.
void watchChild() { __sanitizer_set_death_callback(markChildDeath); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) __builtin_trap();
    childDied = new (page) std::atomic<int>(0);
    if (::pthread_atfork(nullptr, nullptr, watchChild) != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static zorvik::fuzz::InputFile file("qvd-workbook-fuzz");
    const QString path = QString::fromStdString(file.write(std::span<const uint8_t>(input, size)).string());
    const auto sheet = qvd::readWorkbookSheet(path, qvd::kTranslationFields);
    if (childDied->exchange(0) != 0) __builtin_trap();
    if (sheet) {
        for (const QStringList& row : *sheet)
            if (row.size() != qvd::kTranslationFields) __builtin_trap();
    }
    return 0;
}
