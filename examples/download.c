/* download: a host program in plain C. It binds libzorvik.so by name, as any
 * host does, opens the adapter, touches what lies on it (a transfer chip or a
 * reader), downloads it and prints the events.
 *
 *   download [--model 1|5|7] [--port COM1] [--library PATH]
 *
 * With ZORVIK_SIMULATOR=demo (or demo-g3) the library talks to its simulated
 * installation instead of real adapters. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zorvik.h"

#ifndef ZORVIK_LIBRARY_PATH
#define ZORVIK_LIBRARY_PATH "libzorvik.so"
#endif

/* The exports this host uses, bound by name. */
struct Library {
    void(ZORVIK_CALL *Downloader_SetCom)(const uint8_t *port);
    void(ZORVIK_CALL *Downloader_SetModel)(uint8_t model);
    uint8_t(ZORVIK_CALL *StartCommunication)(void);
    uint8_t(ZORVIK_CALL *CloseCommunication)(void);
    uint8_t(ZORVIK_CALL *Downloader_GetNumber)(void);
    void(ZORVIK_CALL *Downloader_GetID)(ID8 *id);
    uint8_t(ZORVIK_CALL *Downloader_GetvFW)(void);
    uint8_t(ZORVIK_CALL *Chip_Touch)(void);
    uint8_t(ZORVIK_CALL *Chip_GetPurpose)(void);
    uint8_t(ZORVIK_CALL *Chip_Download)(void);
    uint16_t(ZORVIK_CALL *Chip_GetNuvCount)(void);
    void(ZORVIK_CALL *Chip_GetNuvEvent)(rEvent *event, uint16_t index);
    const char *(ZORVIK_CALL *logGet)(void);
};

static int bind(void *handle, const char *name, void **slot) {
    *slot = dlsym(handle, name);
    if (*slot == NULL) fprintf(stderr, "download: the library has no export %s\n", name);
    return *slot != NULL;
}

static int bindAll(void *handle, struct Library *lib) {
    return bind(handle, "Downloader_SetCom", (void **)&lib->Downloader_SetCom) &
           bind(handle, "Downloader_SetModel", (void **)&lib->Downloader_SetModel) &
           bind(handle, "StartCommunication", (void **)&lib->StartCommunication) &
           bind(handle, "CloseCommunication", (void **)&lib->CloseCommunication) &
           bind(handle, "Downloader_GetNumber", (void **)&lib->Downloader_GetNumber) &
           bind(handle, "Downloader_GetID", (void **)&lib->Downloader_GetID) &
           bind(handle, "Downloader_GetvFW", (void **)&lib->Downloader_GetvFW) &
           bind(handle, "Chip_Touch", (void **)&lib->Chip_Touch) &
           bind(handle, "Chip_GetPurpose", (void **)&lib->Chip_GetPurpose) &
           bind(handle, "Chip_Download", (void **)&lib->Chip_Download) &
           bind(handle, "Chip_GetNuvCount", (void **)&lib->Chip_GetNuvCount) &
           bind(handle, "Chip_GetNuvEvent", (void **)&lib->Chip_GetNuvEvent) &
           bind(handle, "logGet", (void **)&lib->logGet);
}

/* A date-time value (days since 1899-12-30) as text, to the second. */
static void formatDateTime(double value, char *out, size_t size) {
    const double seconds = (value - 25569.0) * 86400.0;
    if (value == 0.0 || seconds < -62135596800.0 || seconds > 253402300799.0) {
        snprintf(out, size, "%-19s", "(no time)");
        return;
    }
    const time_t t = (time_t)(seconds < 0 ? seconds - 0.5 : seconds + 0.5);
    struct tm parts;
    gmtime_r(&t, &parts);
    strftime(out, size, "%Y-%m-%d %H:%M:%S", &parts);
}

static const char *typeName(uint8_t type) {
    switch (type) {
        case 0: return "touch";
        case 1: return "reader";
        case 2: return "download";
        case 7: return "keypad";
        case 8: return "clock set";
        case 10: return "data chip";
        case 99: return "marker";
        case 254: return "touch, no valid time";
        default: return type >= 100 && type < 108 ? "alarm" : "other";
    }
}

static void printEvent(const rEvent *event, unsigned index) {
    char when[32];
    formatDateTime(event->DateTime, when, sizeof when);
    printf("%5u  %s  ", index, when);
    if (event->EventType == 1) {
        printf("%-20s  reader %d", typeName(event->EventType), event->NUV_ID);
    } else if (event->lengthID > 0) {
        printf("%-20s  ", typeName(event->EventType));
        for (int i = 0; i < 8; ++i) printf("%02X", event->ID.bytes[i]);
    } else {
        printf("%s", typeName(event->EventType));
    }
    printf("\n");
}

static int fail(const struct Library *lib, const char *step, uint8_t status) {
    fprintf(stderr, "download: %s failed with %u (%s)\n", step, status, lib->logGet());
    return 1;
}

int main(int argc, char **argv) {
    int model = ZV_MODEL_KWD;
    const char *port = "COM1";
    const char *path = ZORVIK_LIBRARY_PATH;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--model") == 0) {
            model = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--port") == 0) {
            port = argv[i + 1];
        } else if (strcmp(argv[i], "--library") == 0) {
            path = argv[i + 1];
        } else {
            fprintf(stderr, "usage: download [--model 1|3|5|7] [--port COM1] [--library PATH]\n");
            return 2;
        }
    }

    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        fprintf(stderr, "download: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    struct Library lib;
    if (!bindAll(handle, &lib)) return 1;

    zvShortString portName;
    const size_t length = strlen(port) > 255 ? 255 : strlen(port);
    portName[0] = (uint8_t)length;
    memcpy(portName + 1, port, length);
    lib.Downloader_SetCom(portName);
    lib.Downloader_SetModel((uint8_t)model);

    uint8_t status = lib.StartCommunication();
    if (status != ZV_OK) return fail(&lib, "opening the adapter", status);
    int result = 0;
    /* The adapter's identity first: the 1-Wire driver adapter's search then
     * passes over the adapter's own chip. */
    status = lib.Downloader_GetNumber();
    if (status == ZV_OK) {
        ID8 adapter;
        lib.Downloader_GetID(&adapter);
        printf("adapter ");
        for (int i = 0; i < 8; ++i) printf("%02X", adapter.bytes[i]);
        printf(", firmware version %u\n", lib.Downloader_GetvFW());
        status = lib.Chip_Touch();
    }
    if (status != ZV_OK) {
        result = fail(&lib, "touching the chip", status);
    } else if ((status = lib.Chip_Download()) != ZV_OK) {
        result = fail(&lib, "downloading", status);
    } else {
        const unsigned count = lib.Chip_GetNuvCount();
        printf("%u events (purpose %u)\n", count, lib.Chip_GetPurpose());
        for (unsigned i = 1; i <= count; ++i) {
            rEvent event;
            memset(&event, 0, sizeof event);
            lib.Chip_GetNuvEvent(&event, (uint16_t)i);
            printEvent(&event, i);
        }
    }
    lib.CloseCommunication();
    dlclose(handle);
    return result;
}
