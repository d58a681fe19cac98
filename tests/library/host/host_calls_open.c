/* The exports that need hardware, called with valid arguments on the
 * simulated installation: the USB adapter with its DS1996 transfer chip (and
 * the 1-Wire driver adapter for the DS1982 bytes), and a G3 reader on the
 * USB adapter. Each phase ends by checking that it called every export the
 * call table marks for it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host.h"

static int gPumps = 0;
static int gRunningSeen = 0;
static void ZORVIK_CALL pump(void) {
    ++gPumps;
    if (BOUND(GetRunning)()) gRunningSeen = 1;
}

static int gShows = 0;
static double gLastShown = -1;
static void ZORVIK_CALL show(double progress) {
    ++gShows;
    gLastShown = progress;
}

static void openSession(uint8_t model) {
    BOUND(Downloader_SetModel)(model);
    const uint8_t status = BOUND(StartCommunication)();
    CHECK_EQ(status, ZV_OK);
    if (status != ZV_OK) fprintf(stderr, "  log: %s\n", BOUND(logGet)());
    CHECK_EQ(BOUND(GetSetuped)(), 1);
}

static void closeSession(void) {
    CHECK_EQ(BOUND(CloseCommunication)(), ZV_OK);
    CHECK_EQ(BOUND(GetSetuped)(), 0);
}

/* An operation that must succeed; the log tells why it did not. */
#define CHECK_OK(call)                                                     \
    do {                                                                   \
        const uint8_t status_ = (call);                                    \
        CHECK_EQ(status_, ZV_OK);                                          \
        if (status_ != ZV_OK) fprintf(stderr, "  log: %s\n", BOUND(logGet)()); \
    } while (0)

static rNUVData *eventTable(void) {
    rNUVData *table = malloc(sizeof *table);
    if (table == NULL) exit(1);
    BOUND(GetDownloadedData_NUV)(table);
    return table;
}

/* Two event tables hold the same events after the first (the download
 * event carries the time of its download). */
static int sameEvents(const rNUVData *a, const rNUVData *b) {
    if (a->Count != b->Count || a->Count < 2) return 0;
    for (int32_t i = 1; i < a->Count; ++i)
        if (memcmp(&a->Event[i], &b->Event[i], sizeof a->Event[i]) != 0) return 0;
    return 1;
}

static void rawRead(int32_t bytes, uint8_t *into) {
    int32_t read = -1;
    CHECK_OK(BOUND(Chip_RawDownload)(bytes, &read));
    CHECK_EQ(read, bytes);
    uint8_t *buffer = malloc(ZV_BUFFER_SIZE);
    if (buffer == NULL) exit(1);
    BOUND(GetDownloadData)(buffer);
    memcpy(into, buffer, (size_t)bytes);
    free(buffer);
}

/* The USB adapter of the installation and its identity. */
static const uint8_t kAdapterIdentity[8] = {0x81, 0x00, 0x00, 0x00, 0x00, 0xC1, 0xD2, 0xEF};

static void theAdapterAsADevice(void) {
    CHECK_OK(BOUND(Downloader_GetNumber)());
    ID8 id;
    memset(&id, 0, sizeof id);
    BOUND(Downloader_GetID)(&id);
    CHECK(memcmp(id.bytes, kAdapterIdentity, 8) == 0);
    CHECK(memcmp(BOUND(net_Downloader_GetID)()->bytes, kAdapterIdentity, 8) == 0);
    /* The firmware version is EEPROM byte 0. */
    CHECK_EQ(BOUND(Downloader_GetvFW)(), 4);

    uint8_t model = 0;
    CHECK_OK(BOUND(Downloader_GetHWModel)(&model));
    CHECK_EQ(model, 7);

    uint8_t value = 0;
    CHECK_OK(BOUND(Downloader_ReadEEPROM)(0, &value));
    CHECK_EQ(value, 4);
    CHECK_OK(BOUND(Downloader_WriteEEPROM)(0x10, 0x5A));
    value = 0;
    CHECK_OK(BOUND(Downloader_ReadEEPROM)(0x10, &value));
    CHECK_EQ(value, 0x5A);

    /* A raw exchange: the identity tail, status byte first. */
    const uint8_t askTail[2] = {0x01, 0xF0};
    uint8_t answer[81];
    memset(answer, 0xEE, sizeof answer);
    CHECK_OK(BOUND(Develop)(askTail, 1, 5, answer));
    CHECK_EQ(answer[0], 0);
    CHECK_EQ(answer[5], 0xEE);
}

static void theTransferChip(void) {
    CHECK_OK(BOUND(Chip_Touch)());
    CHECK_EQ(BOUND(Chip_GetFamily)(), 0x0C);
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 1);
    CHECK_EQ(BOUND(Chip_Sensor)(), 0);
    ID8 id;
    BOUND(Chip_GetID)(&id);
    CHECK(id.bytes[4] == 0xC0 && id.bytes[5] == 0xFF && id.bytes[6] == 0xF0);
    CHECK_EQ(BOUND(CalcCRC8)(&id), id.bytes[7]);
    CHECK(BOUND(Chip_GetActualSize)() > 0);
    CHECK(BOUND(Chip_GetPercentage)() > 0);

    uint8_t info[64];
    rawRead(64, info);
    CHECK(memcmp(info, "KWC", 3) == 0);
    CHECK_EQ(info[3] | info[4] << 8, BOUND(Chip_GetActualSize)() + 32);
}

static void theDownloads(void) {
    uint8_t file[256];
    gShows = 0;
    gLastShown = -1;
    gRunningSeen = 0;
    CHECK_OK(BOUND(Chip_Download)());
    const int32_t count = BOUND(Chip_GetNuvCount)();
    CHECK(count > 100);
    CHECK(gShows > 0);
    CHECK(gLastShown == 100.0);
    CHECK_EQ(gRunningSeen, 1);
    CHECK_EQ(BOUND(GetRunning)(), 0);
    rNUVData *downloaded = eventTable();

    /* The diagnostic download: two pages, not decoded; then back to the
     * chip's own end. */
    BOUND(DEBUG_Set)(1, 64, 1);
    CHECK_OK(BOUND(Chip_Download)());
    CHECK_EQ(BOUND(Chip_GetNuvCount)(), 0);
    BOUND(DEBUG_Set)(0, -1, 0);
    CHECK_OK(BOUND(Chip_Download)());
    CHECK_EQ(BOUND(Chip_GetNuvCount)(), count);

    scratchPath(file, "night.qvd");
    CHECK_OK(BOUND(Chip_DownloadAndSave)(file));
    /* A reader header alone (two events) in between. */
    const uint8_t header[11] = {0xA5, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x45, 0x23, 0x01, 0x00, 0xFF};
    BOUND(Chip_Decode_Download)(header, 10);
    CHECK_EQ(BOUND(Chip_GetNuvCount)(), 2);
    CHECK_OK(BOUND(Chip_LoadAndProcess)(file));
    rNUVData *loaded = eventTable();
    CHECK(sameEvents(downloaded, loaded));
    free(downloaded);
    free(loaded);
}

/* Exports for other chips and units, refused on a DS1996 with no ZRB unit
 * behind the adapter. */
static void theRefusals(void) {
    uint8_t page[64];
    memset(page, 0xEE, sizeof page);
    CHECK_EQ(BOUND(Chip_DS1977_ReadPage)(1, page), ZV_STATUS_WRONG_CHIP);
    CHECK(page[0] == 0xEE && page[63] == 0xEE);
    CHECK_EQ(BOUND(Chip_DS1977_WritePage)(1, page), ZV_STATUS_WRONG_CHIP);
    /* The adapter refuses a ZRB frame without a connection. */
    CHECK_EQ(BOUND(Send_Order)(1), ZV_STATUS_ADAPTER_REFUSED);
    CHECK_EQ(BOUND(Send_Order)(2), ZV_STATUS_ADAPTER_REFUSED);
    CHECK_EQ(BOUND(Send_Order)(3), ZV_OK);
    CHECK_EQ(BOUND(Send_Order)(5), ZV_STATUS_BAD_ORDER);
    /* The chip is still there and unchanged. */
    CHECK_OK(BOUND(Chip_Touch)());
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 1);
}

/* Writes that change the chip, each read back. */
static void theWrites(void) {
    /* Page 2 rewritten through the upload buffer, the info page kept. */
    uint8_t before[96], after[96];
    rawRead(96, before);
    uint8_t *upload = calloc(ZV_BUFFER_SIZE, 1);
    if (upload == NULL) exit(1);
    memcpy(upload, before, 96);
    for (int i = 64; i < 96; ++i) upload[i] = (uint8_t)(0xA0 + i);
    BOUND(SetUploadData)(upload);
    CHECK_OK(BOUND(Chip_RawUpload)(96));
    rawRead(96, after);
    CHECK(memcmp(after, upload, 96) == 0);
    free(upload);

    /* A new transfer chip has nothing to download. */
    BOUND(Chip_SetPurpose)(1);
    CHECK_OK(BOUND(Chip_Create)());
    CHECK_OK(BOUND(Chip_Touch)());
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 1);
    CHECK_EQ(BOUND(Chip_GetActualSize)(), 0);
    CHECK_EQ(BOUND(Chip_Download)(), ZV_STATUS_NOTHING_TO_DOWNLOAD);

    /* An upgrade chip holds the firmware file from address 0. */
    uint8_t firmware[80], back[80];
    for (size_t i = 0; i < sizeof firmware; ++i) firmware[i] = (uint8_t)(i * 13 + 1);
    uint8_t file[256];
    scratchPath(file, "reader.vup");
    writeScratchFile(file, firmware, sizeof firmware);
    CHECK_OK(BOUND(Chip_UpgradeChip)(file));
    rawRead(sizeof back, back);
    CHECK(memcmp(back, firmware, sizeof firmware) == 0);

    /* The data-chip test: every pattern written and read back. */
    CHECK_OK(BOUND(Chip_TestDataChip)());
}

/* A G2 reader fill through the chip emulation: count + 1 touches, the
 * pump after each. */
static void theFill(void) {
    gPumps = 0;
    BOUND(KWU_FillSensor)(2, 0);
    CHECK_EQ(gPumps, 3);
    CHECK_EQ(BOUND(GetRunning)(), 0);
}

/* Program mode takes boot-loader words; reopening leaves it. */
static void theBootLoader(void) {
    CHECK_OK(BOUND(Downloader_EnterProgramMode)());
    CHECK_OK(BOUND(Downloader_SendCode)(0xA3, 0x0123, 0xBEEF, 1));
    const ID8 number = {{0x81, 0x00, 0x00, 0x00, 0x00, 0xC1, 0xD2, 0xEF}};
    CHECK_OK(BOUND(Downloader_SetNumber)(0xA3, 8, &number));
    closeSession();
    openSession(ZV_MODEL_KWD);
    CHECK_OK(BOUND(Downloader_GetNumber)());

    uint8_t file[256];
    scratchPath(file, "missing.vau");
    CHECK_EQ(BOUND(Downloader_VAU)(file, 0xD1, 0xFF), ZV_STATUS_FILE);
}

/* The DS1982 bytes on the 1-Wire driver adapter, whose probe holds a
 * DS1996. */
static void theOneWireDriverAdapter(void) {
    uint8_t port[256];
    setShortString(port, "COM1");
    BOUND(Downloader_SetCom)(port);
    openSession(ZV_MODEL_KWC);
    /* The touch tells the adapter's own chip from the probe's once the
     * adapter is identified. */
    CHECK_OK(BOUND(Downloader_GetNumber)());
    CHECK_OK(BOUND(Chip_Touch)());
    CHECK_EQ(BOUND(Chip_GetFamily)(), 0x0C);
    uint8_t data = 0xEE;
    CHECK_EQ(BOUND(KWC_DS1982Read)(0, &data), ZV_STATUS_WRONG_CHIP);
    CHECK_EQ(data, 0xEE);
    CHECK_EQ(BOUND(KWC_DS1982Write)(0, 0x5A), ZV_STATUS_WRONG_CHIP);
    closeSession();
}

void callEveryExportOnTheSimulatedAdapter(void) {
    forgetCalls();
    BOUND(SetApplicationPM)(pump);
    BOUND(SetDataShow)(show);
    openSession(ZV_MODEL_KWD);
    CHECK_EQ(BOUND(StartCommunication)(), ZV_STATUS_ALREADY_STARTED);
    theAdapterAsADevice();
    theTransferChip();
    theDownloads();
    theRefusals();
    theWrites();
    theFill();
    theBootLoader();
    closeSession();
    theOneWireDriverAdapter();
    BOUND(SetApplicationPM)(NULL);
    BOUND(SetDataShow)(NULL);
    checkPhaseCalled(NEEDS_ADAPTER);
}

/* ------------------------------------------------------------------ */
/* The G3 reader */

static uint8_t gNotWritten[8];

#define G3_OUTPUTS(d, description)                                                                              \
    &d->serial, &d->hardware, &d->firmware, description, &d->transferChip, &d->transferKwd, &d->touch,           \
        &d->wakeUps, &d->quorvan, &d->battery, &d->memoryKbit, &d->av[0], &d->av[1], &d->av[2], &d->av[3],       \
        &d->av[4], &d->av[5], &d->av[6], &d->av[7], &d->avCount[0], &d->avCount[1], &d->avCount[2],              \
        &d->avCount[3], &d->avCount[4], &d->avCount[5], &d->avCount[6], &d->avCount[7], &gNotWritten[0],         \
        &gNotWritten[1], &gNotWritten[2], &gNotWritten[3], &gNotWritten[4], &gNotWritten[5], &gNotWritten[6],    \
        &gNotWritten[7], &d->avAddress, &d->avPoints, &d->avMaxPoints, &d->avQuarantineLost,                     \
        &d->lowCapacityAddress, &d->maxAddress, &d->lowCapacityCount, &d->maxCapacity, &d->lowStop,              \
        &d->highStop, &d->lock, &d->seconds, &d->useBitsId, &d->dataChip, &d->volume, &d->keypadDigits,          \
        &d->lowWarning, &d->highWarning

static void checkNotWritten(void) {
    for (size_t i = 0; i < sizeof gNotWritten; ++i) CHECK_EQ(gNotWritten[i], 0xEE);
}

void g3ReturnData(struct G3Data *d) {
    memset(d, 0xEE, sizeof *d);
    memset(gNotWritten, 0xEE, sizeof gNotWritten);
    BOUND(G3_SetupReturnData)(G3_OUTPUTS(d, d->description));
    checkNotWritten();
}

int32_t g3ReturnDataDotNet(struct G3Data *d, uint8_t *text) {
    memset(d, 0xEE, sizeof *d);
    memset(gNotWritten, 0xEE, sizeof gNotWritten);
    uint8_t *description = text;
    const int32_t length = BOUND(G3_SetupReturnDataDotNet)(G3_OUTPUTS(d, &description));
    checkNotWritten();
    return length;
}

void callTheG3ExportsOnASimulatedReader(void) {
    forgetCalls();
    openSession(ZV_MODEL_KWD);
    CHECK_OK(BOUND(Chip_Touch)());
    CHECK_EQ(BOUND(Chip_Sensor)(), 1);
    CHECK_EQ(BOUND(Chip_SensorSerial)(), 20260412);

    uint8_t firmware = 0;
    CHECK_OK(BOUND(G3_FirmwareVersion)(&firmware));
    CHECK_EQ(firmware, 2);

    struct G3Data data;
    uint8_t text[64];
    g3ReturnData(&data);
    CHECK_EQ(data.serial, 20260412);
    CHECK(data.hardware == 3 && data.firmware == 2);
    /* The description is its 32 bytes, zero-padded. */
    CHECK(data.description[0] == 32 && memcmp(data.description + 1, "Night round, north gate\0", 24) == 0);
    CHECK_EQ(data.memoryKbit, 512);
    memset(text, 0xEE, sizeof text);
    CHECK_EQ(g3ReturnDataDotNet(&data, text), 32);
    CHECK(memcmp(text, "Night round, north gate\0\0\0\0\0\0\0\0\0", 33) == 0);
    const struct G3Data factory = data;

    /* Each setting written, then read back by a new touch. */
    CHECK_OK(BOUND(G3_SetupVariable_Lock)(1));
    CHECK_OK(BOUND(G3_SetupVariable_DataFormatTime)(0));
    CHECK_OK(BOUND(G3_SetupVariable_DataFormatID)(1, 1, 1, 1, 0, 0, 0, 0));
    CHECK_OK(BOUND(G3_SetupVariable_DataChip)(1));
    CHECK_OK(BOUND(G3_SetupVariable_LowCapacityWarning)(0xD000, 12));
    CHECK_OK(BOUND(G3_SetupVariable_SoundVolume)(2));
    CHECK_OK(BOUND(G3_SetupVariable_KeypadDigits)(4));
    CHECK_OK(BOUND(G3_SetupVariable_TemperatureWarning)(5, 40));
    CHECK_OK(BOUND(Chip_Touch)());
    g3ReturnData(&data);
    CHECK_EQ(data.lock, 1);
    CHECK_EQ(data.seconds, 0);
    CHECK_EQ(data.useBitsId, 0xF0);
    CHECK_EQ(data.dataChip, 1);
    CHECK_EQ(data.lowCapacityAddress, 0xD000);
    CHECK_EQ(data.lowCapacityCount, 12);
    CHECK_EQ(data.volume, 2);
    CHECK_EQ(data.keypadDigits, 4);
    CHECK(data.lowWarning == 5 && data.highWarning == 40);

    /* Volume and keypad digits lie side by side in the settings memory. */
    const uint8_t bytes[2] = {3, 6};
    CHECK_OK(BOUND(G3_WriteInternalEEPROM)(0x74, 2, bytes, 1));
    CHECK_OK(BOUND(Chip_Touch)());
    g3ReturnData(&data);
    CHECK(data.volume == 3 && data.keypadDigits == 6);

    uint8_t description[256], password[256];
    setShortString(description, "North gate, second reader       ");
    setShortString(password, "12345678");
    CHECK_OK(BOUND(G3_SetupFixed)(20260413, description, password, factory.maxAddress, factory.maxCapacity,
                                  factory.quorvan, 0, factory.lowStop, factory.highStop,
                                  (uint16_t)factory.avMaxPoints, 0, 0, 0, 0, 0, 0, 0, 0));
    /* Counters written at 0x35 (three bytes) and 0x38 (six), then reset. */
    const uint8_t counters[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    CHECK_OK(BOUND(G3_WriteInternalEEPROM)(0x35, 3, counters, 5));
    CHECK_OK(BOUND(G3_WriteInternalEEPROM)(0x38, 6, counters, 5));
    CHECK_OK(BOUND(Chip_Touch)());
    g3ReturnData(&data);
    CHECK(data.touch != 0 && data.transferChip != 0 && data.transferKwd != 0 && data.wakeUps != 0);
    CHECK_OK(BOUND(G3_SetupResetCounters)());
    CHECK_OK(BOUND(Chip_Touch)());
    g3ReturnData(&data);
    CHECK_EQ(data.serial, 20260413);
    CHECK_EQ(BOUND(Chip_SensorSerial)(), 20260413);
    CHECK(data.description[0] >= 25 && memcmp(data.description + 1, "North gate, second reader", 25) == 0);
    CHECK_EQ(data.memoryKbit, 512);
    CHECK(data.touch == 0 && data.transferChip == 0 && data.transferKwd == 0 && data.wakeUps == 0);

    /* A copy download keeps the events on the reader, deletion removes
     * them. The events are the download, the reader's header and its 360
     * touches. */
    BOUND(Chip_SetPurpose)(2);
    CHECK_OK(BOUND(Chip_Download)());
    CHECK_EQ(BOUND(Chip_GetNuvCount)(), 2 + 360);
    CHECK_OK(BOUND(G3_DeleteAllData)());
    CHECK_OK(BOUND(Chip_Touch)());
    CHECK_EQ(BOUND(Chip_Download)(), ZV_STATUS_NOTHING_TO_DOWNLOAD);

    uint8_t file[256];
    scratchPath(file, "missing.vup");
    CHECK_EQ(BOUND(Downloader_VAU)(file, 3, 0xFF), ZV_STATUS_FILE);
    closeSession();
    checkPhaseCalled(NEEDS_G3_READER);
}
