/* A host program in C: loads libzorvik.so by path, binds every export of the
 * list by name and calls them the way a host does. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "export_names.h"
#include "zorvik.h"

static int failures = 0;

#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,    \
                    __LINE__, #cond);                                 \
            ++failures;                                               \
        }                                                             \
    } while (0)

#define BIND(lib, name) ((__typeof__(&name))dlsym(lib, #name))

static int pumpCalls = 0;
static void ZORVIK_CALL countPump(void) { ++pumpCalls; }

static void setShortString(uint8_t *out, const char *text) {
    size_t n = strlen(text);
    out[0] = (uint8_t)n;
    memcpy(out + 1, text, n);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s path/to/libzorvik.so\n", argv[0]);
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }

    size_t count = sizeof kExportNames / sizeof kExportNames[0];
    for (size_t i = 0; i < count; ++i) {
        if (dlsym(lib, kExportNames[i]) == NULL) {
            fprintf(stderr, "export %s not found\n", kExportNames[i]);
            ++failures;
        }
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
    if (failures == 0) printf("host test: %zu exports bound, all checks passed\n", count);
    return failures == 0 ? 0 : 1;
}
