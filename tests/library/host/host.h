/* What the parts of the C host share: the library bound by name, the checks
 * and the table of calls, one entry per export. */
#ifndef ZORVIK_HOST_H
#define ZORVIK_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "zorvik.h"

extern int gFailures;

/* The export of that name in the loaded library, noted as called; a name
 * the library lacks fails the run at once. */
void *boundExport(const char *name);
/* Whether boundExport gave out the name since the last forgetCalls(). */
int wasCalled(const char *name);
void forgetCalls(void);

/* The export bound by name, typed as zorvik.h declares it. */
#define BOUND(name) ((__typeof__(&name))boundExport(#name))

void checkFailed(const char *file, int line, const char *what, long long actual, long long expected);

#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) checkFailed(__FILE__, __LINE__, #cond, 0, 0);         \
    } while (0)

/* Compares two integers and shows both when they differ. */
#define CHECK_EQ(actual, expected)                                         \
    do {                                                                   \
        const long long actual_ = (long long)(actual);                     \
        const long long expected_ = (long long)(expected);                 \
        if (actual_ != expected_)                                          \
            checkFailed(__FILE__, __LINE__, #actual " == " #expected,      \
                        actual_, expected_);                               \
    } while (0)

/* Where a session needs the adapter: nowhere, the simulated adapter with
 * its transfer chip, or the simulated G3 reader. */
enum HostPhase { NEEDS_NOTHING, NEEDS_ADAPTER, NEEDS_G3_READER };

/* One export: its name, where it needs hardware and the call of it on a
 * closed session, with its checks. */
struct ExportCall {
    const char *name;
    enum HostPhase needs;
    void (*onClosedSession)(void);
};
extern const struct ExportCall kExportCalls[];
extern const size_t kExportCallCount;

/* The phases, each run in a process of its own. */
void callEveryExportOnAClosedSession(void);
void callEveryExportOnTheSimulatedAdapter(void);
void callTheG3ExportsOnASimulatedReader(void);
/* Fails every table entry needing `needs` that the phase did not call. */
void checkPhaseCalled(enum HostPhase needs);

/* Helpers. */
void setShortString(uint8_t *out, const char *text);
int shortStringIs(const uint8_t *value, const char *text);
/* A fresh directory for the files of one run, and a path inside it as a
 * short string. */
const char *scratchDirectory(void);
void scratchPath(uint8_t *out, const char *name);
void removeScratchDirectory(void);
/* Writes the bytes to the file a short string names. */
void writeScratchFile(const uint8_t *shortPath, const uint8_t *bytes, size_t size);

/* Every output of G3_SetupReturnData. */
struct G3Data {
    int64_t serial;
    uint8_t hardware, firmware;
    uint8_t description[256];
    uint16_t transferChip, transferKwd;
    uint32_t touch, wakeUps, quorvan;
    uint8_t battery;
    uint16_t memoryKbit;
    uint8_t av[8];
    uint16_t avCount[8];
    uint32_t avAddress, avPoints, avMaxPoints;
    zvBool avQuarantineLost;
    uint32_t lowCapacityAddress, maxAddress;
    uint16_t lowCapacityCount, maxCapacity;
    uint8_t lowStop, highStop, lock;
    zvBool seconds;
    uint8_t useBitsId;
    zvBool dataChip;
    uint8_t volume, keypadDigits, lowWarning, highWarning;
};
/* Fills data through G3_SetupReturnData and checks that the eight outputs
 * it does not write are left alone. */
void g3ReturnData(struct G3Data *data);
/* The same through G3_SetupReturnDataDotNet; the description lands in text
 * (at least 33 bytes) and the length is returned. */
int32_t g3ReturnDataDotNet(struct G3Data *data, uint8_t *text);

#endif
