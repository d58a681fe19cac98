/* A host program in C: loads libzorvik.so by path, binds every export of the
 * list by name and calls them the way a host does.
 *
 *   zorvik_host_test path/to/libzorvik.so [closed | adapter | g3]
 *
 * Without a phase it binds the exports and makes a few calls; a phase calls
 * every export (closed: on a closed session; adapter: the ones that need the
 * simulated adapter; g3: the ones that need the simulated G3 reader). */
#include <dlfcn.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "export_names.h"
#include "host.h"

#define EXPORT_COUNT (sizeof kExportNames / sizeof kExportNames[0])

int gFailures = 0;
static void *gLibrary = NULL;
static unsigned char gCalled[EXPORT_COUNT];

void checkFailed(const char *file, int line, const char *what, long long actual, long long expected) {
    if (actual != expected)
        fprintf(stderr, "%s:%d: check failed: %s (got %lld, expected %lld)\n", file, line, what, actual, expected);
    else
        fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    ++gFailures;
}

static long exportIndex(const char *name) {
    for (size_t i = 0; i < EXPORT_COUNT; ++i)
        if (strcmp(kExportNames[i], name) == 0) return (long)i;
    return -1;
}

void *boundExport(const char *name) {
    const long index = exportIndex(name);
    void *symbol = dlsym(gLibrary, name);
    if (index < 0 || symbol == NULL) {
        fprintf(stderr, "export %s is not %s\n", name, index < 0 ? "in the list" : "in the library");
        exit(1);
    }
    gCalled[index] = 1;
    return symbol;
}

int wasCalled(const char *name) {
    const long index = exportIndex(name);
    return index >= 0 && gCalled[index];
}

void forgetCalls(void) { memset(gCalled, 0, sizeof gCalled); }

void checkPhaseCalled(enum HostPhase needs) {
    for (size_t i = 0; i < kExportCallCount; ++i) {
        if (kExportCalls[i].needs == needs && !wasCalled(kExportCalls[i].name)) {
            fprintf(stderr, "the phase never called %s\n", kExportCalls[i].name);
            ++gFailures;
        }
    }
}

void setShortString(uint8_t *out, const char *text) {
    size_t n = strlen(text);
    if (n > ZV_SHORT_STRING_MAX) n = ZV_SHORT_STRING_MAX;
    out[0] = (uint8_t)n;
    memcpy(out + 1, text, n);
}

int shortStringIs(const uint8_t *value, const char *text) {
    const size_t n = strlen(text);
    return value[0] == n && memcmp(value + 1, text, n) == 0;
}

static char gScratch[256] = "";

const char *scratchDirectory(void) {
    if (gScratch[0] == 0) {
        const char *tmp = getenv("TMPDIR");
        snprintf(gScratch, sizeof gScratch, "%s/zorvik-host-XXXXXX", tmp != NULL && tmp[0] != 0 ? tmp : "/tmp");
        if (mkdtemp(gScratch) == NULL) {
            perror("mkdtemp");
            exit(1);
        }
    }
    return gScratch;
}

void scratchPath(uint8_t *out, const char *name) {
    char path[512];
    snprintf(path, sizeof path, "%s/%s", scratchDirectory(), name);
    setShortString(out, path);
}

void writeScratchFile(const uint8_t *shortPath, const uint8_t *bytes, size_t size) {
    char path[256];
    memcpy(path, shortPath + 1, shortPath[0]);
    path[shortPath[0]] = 0;
    FILE *file = fopen(path, "wb");
    CHECK(file != NULL);
    if (file == NULL) return;
    CHECK_EQ(fwrite(bytes, 1, size, file), size);
    fclose(file);
}

/* The files of a run lie directly in its directory. */
void removeScratchDirectory(void) {
    if (gScratch[0] == 0) return;
    DIR *directory = opendir(gScratch);
    if (directory != NULL) {
        const struct dirent *entry;
        char path[512];
        while ((entry = readdir(directory)) != NULL) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            snprintf(path, sizeof path, "%s/%s", gScratch, entry->d_name);
            remove(path);
        }
        closedir(directory);
    }
    rmdir(gScratch);
    gScratch[0] = 0;
}

/* The call table and the export list name the same exports, each once. */
static void checkTheTableFollowsTheList(void) {
    for (size_t i = 0; i < EXPORT_COUNT; ++i) {
        size_t entries = 0;
        for (size_t k = 0; k < kExportCallCount; ++k)
            if (strcmp(kExportCalls[k].name, kExportNames[i]) == 0) ++entries;
        if (entries != 1) {
            fprintf(stderr, "export %s has %zu entries in the call table\n", kExportNames[i], entries);
            ++gFailures;
        }
    }
    for (size_t k = 0; k < kExportCallCount; ++k) {
        if (exportIndex(kExportCalls[k].name) < 0) {
            fprintf(stderr, "the call table names %s, which is not exported\n", kExportCalls[k].name);
            ++gFailures;
        }
    }
}

#define BIND(lib, name) ((__typeof__(&name))dlsym(lib, #name))

static int pumpCalls = 0;
static void ZORVIK_CALL countPump(void) { ++pumpCalls; }

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s path/to/libzorvik.so [closed | adapter | g3]\n", argv[0]);
        return 2;
    }
    const char *phase = argc == 3 ? argv[2] : "";
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }

    size_t count = sizeof kExportNames / sizeof kExportNames[0];
    for (size_t i = 0; i < count; ++i) {
        if (dlsym(lib, kExportNames[i]) == NULL) {
            fprintf(stderr, "export %s not found\n", kExportNames[i]);
            ++gFailures;
        }
    }
    gLibrary = lib;
    checkTheTableFollowsTheList();
    if (strcmp(phase, "closed") == 0 || strcmp(phase, "adapter") == 0 || strcmp(phase, "g3") == 0) {
        if (gFailures == 0) {
            if (strcmp(phase, "closed") == 0) callEveryExportOnAClosedSession();
            if (strcmp(phase, "adapter") == 0) callEveryExportOnTheSimulatedAdapter();
            if (strcmp(phase, "g3") == 0) callTheG3ExportsOnASimulatedReader();
        }
        removeScratchDirectory();
        dlclose(lib);
        if (gFailures == 0) printf("host test, phase %s: all checks passed\n", phase);
        return gFailures == 0 ? 0 : 1;
    }
    if (phase[0] != 0) {
        fprintf(stderr, "unknown phase %s\n", phase);
        return 2;
    }

    /* Internal names stay hidden. */
    CHECK(dlsym(lib, "_ZN6zorvik12libraryStateEv") == NULL);

    /* The log says when the library runs on a simulated installation. */
    CHECK((strstr(BIND(lib, logGetFull)(), "simulated installation") != NULL) ==
          (getenv("ZORVIK_SIMULATOR") != NULL));

    /* Communication state on a model the library does not know. */
    BIND(lib, Downloader_SetModel)(9);
    CHECK(BIND(lib, Downloader_GetModel)() == 9);
    CHECK(BIND(lib, StartCommunication)() == ZV_STATUS_UNKNOWN_MODEL);
    CHECK(BIND(lib, GetSetuped)() == 0);
    CHECK(BIND(lib, GetRunning)() == 0);
    CHECK(strstr(BIND(lib, logGet)(), "210") != NULL);
    BIND(lib, logClear)();
    CHECK(strcmp(BIND(lib, logGetFull)(), "") == 0);

    /* Port name in and out as length-prefixed strings. */
    uint8_t port[256], back[256];
    setShortString(port, "COM5");
    BIND(lib, Downloader_SetCom)(port);
    memset(back, 0xEE, sizeof back);
    BIND(lib, Downloader_GetCom)(back);
    CHECK(back[0] == 4 && memcmp(back + 1, "COM5", 4) == 0);

    /* The message pump is called once when set, not when removed. */
    BIND(lib, SetApplicationPM)(countPump);
    CHECK(pumpCalls == 1);
    BIND(lib, SetApplicationPM)(NULL);
    CHECK(pumpCalls == 1);

    /* Identifiers and checksums. */
    ID8 id = {{0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x3B}};
    uint8_t text[256];
    BIND(lib, ID8ToStrWide)(text, &id);
    CHECK(text[0] == 18 && memcmp(text + 1, "0C-00000012A4F1*3B", 18) == 0);
    ID8 parsed;
    memset(&parsed, 0, sizeof parsed);
    CHECK(BIND(lib, StrWideToID8)(text, &parsed) == 1);
    CHECK(BIND(lib, EqualID)(&id, &parsed) == 1);
    const uint8_t check[] = "123456789";
    CHECK(BIND(lib, CalcCRC16)(check, 8) == 0x44C2);
    CHECK(BIND(lib, VC4BToInt64)(0xFF, 0xFF, 0xFF, 0xFF) == 4294967295LL);

    /* On the simulated installation the USB adapter answers a raw
     * exchange: its identity for the 0xF8 request. */
    if (getenv("ZORVIK_SIMULATOR") != NULL) {
        BIND(lib, Downloader_SetModel)(7);
        CHECK(BIND(lib, StartCommunication)() == 0);
        const uint8_t askIdentity[2] = {0x01, 0xF8};
        uint8_t answer[81];
        memset(answer, 0xEE, sizeof answer);
        CHECK(BIND(lib, Develop)(askIdentity, 1, 9, answer) == 0);
        const uint8_t identity[9] = {0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0xC1, 0xD2, 0xEF};
        CHECK(memcmp(answer, identity, sizeof identity) == 0);
        CHECK(BIND(lib, Develop)(askIdentity, 1, 82, answer) == ZV_STATUS_PRECONDITION);
        CHECK(BIND(lib, CloseCommunication)() == 0);
    }

    dlclose(lib);
    if (gFailures == 0) printf("host test: %zu exports bound, all checks passed\n", count);
    return gFailures == 0 ? 0 : 1;
}
