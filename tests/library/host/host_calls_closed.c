/* The call table: every export called through the bound pointer with valid
 * arguments while no session is open. Accessors and pure functions give
 * their documented results; every operation that needs the adapter is
 * refused with a status code, never 0, and logs it. The adapter model is
 * the USB adapter (7) and the record a DS1996 transfer chip with data, so
 * that a refusal comes from the closed device itself: the USB bridge
 * driver's invalid-handle status, or for the DS1982 bytes the 1-Wire driver
 * adapter's missing presence pulse; a firmware file that is not there is
 * refused first. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "host.h"

/* The USB bridge driver's status for a device that is not open, and the
 * 1-Wire driver adapter's without a session. */
enum { CLOSED_BRIDGE = 1, CLOSED_KWC = ZV_STATUS_KWC_NO_PULSE };

static const ID8 kDs1996 = {{0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x53}};

/* A closed session on the USB adapter with a DS1996 transfer chip holding
 * 256 bytes of events in the record, and an empty log. */
static void closedUsbSession(void) {
    BOUND(Downloader_SetModel)(ZV_MODEL_KWD);
    BOUND(Chip_Decode_ID)(&kDs1996);
    rChip *chip = BOUND(net_Chip_GetID)();
    chip->Purpose = 1;
    chip->ActualSize = 0x0100;
    chip->Sensor = 0;
    BOUND(logClear)();
}

/* A refusal on the closed session: the expected code, and the log names
 * it. */
static void checkRefused(uint8_t status, uint8_t expected) {
    CHECK(status != ZV_OK);
    CHECK_EQ(status, expected);
    char code[16];
    snprintf(code, sizeof code, ": %u ", (unsigned)expected);
    CHECK(strstr(BOUND(logGet)(), code) != NULL);
    CHECK_EQ(BOUND(GetRunning)(), 0);
    CHECK_EQ(BOUND(GetSetuped)(), 0);
}

static int fileExists(const uint8_t *shortPath) {
    char path[256];
    memcpy(path, shortPath + 1, shortPath[0]);
    path[shortPath[0]] = 0;
    struct stat status;
    return stat(path, &status) == 0;
}

/* ------------------------------------------------------------------ */
/* A small reader stream: a full-form header of reader 74565 transferred
 * at 2025-11-15 06:10:00 and a touch of checkpoint 12 34 56 at 2025-11-14
 * 22:03:27, then the same touch again 21 s later (a double touch). */
static const uint8_t kStream[] = {
    0xA5, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x45, 0x23, 0x01, 0x00,
    0x27, 0x03, 0x22, 0x54, 0xB1, 0x12, 0x34, 0x56,
    0x48, 0x03, 0x22, 0x54, 0xB1, 0x12, 0x34, 0x56,
};
enum { STREAM_EVENTS = 4, STREAM_EVENTS_WITHOUT_DOUBLES = 3 };
/* 2025-11-14 22:03:27 in days since 1899-12-30. */
static const double kFirstTouch = 45975.0 + (22 * 3600 + 3 * 60 + 27) / 86400.0;

static void decodeStream(void) {
    uint8_t chip[sizeof kStream + 1];
    memcpy(chip, kStream, sizeof kStream);
    chip[sizeof kStream] = 0xFF;
    BOUND(Chip_Decode_Download)(chip, (int32_t)sizeof kStream);
}

static void checkStreamEvents(int32_t count) {
    CHECK_EQ(BOUND(Chip_GetNuvCount)(), count);
    rEvent event;
    memset(&event, 0xEE, sizeof event);
    BOUND(Chip_GetNuvEvent)(&event, 2);
    CHECK_EQ(event.EventType, 1);
    CHECK_EQ(event.NUV_ID, 74565);
    BOUND(Chip_GetNuvEvent)(&event, 3);
    CHECK_EQ(event.EventType, 0);
    CHECK(event.DateTime > kFirstTouch - 0.5 / 86400 && event.DateTime < kFirstTouch + 0.5 / 86400);
    CHECK_EQ(event.lengthID, 3);
    const uint8_t id[8] = {0, 0, 0, 0, 0x56, 0x34, 0x12, 0};
    CHECK(memcmp(event.ID.bytes, id, 8) == 0);
}

/* ------------------------------------------------------------------ */
/* Communication state and host callbacks */

static void callStartCommunication(void) {
    closedUsbSession();
    BOUND(Downloader_SetModel)(9);
    checkRefused(BOUND(StartCommunication)(), ZV_STATUS_UNKNOWN_MODEL);
    BOUND(Downloader_SetModel)(ZV_MODEL_KWD);
}

static void callCloseCommunication(void) {
    closedUsbSession();
    checkRefused(BOUND(CloseCommunication)(), CLOSED_BRIDGE);
}

static int gPumps = 0;
static int gStopAtPump = 0;
static zvBool gRunningInPump = 0;
static void ZORVIK_CALL pump(void) {
    ++gPumps;
    if (BOUND(GetRunning)()) gRunningInPump = 1;
    if (gStopAtPump != 0 && gPumps == gStopAtPump) BOUND(STOPIT)();
}

static void callGetRunning(void) { CHECK_EQ(BOUND(GetRunning)(), 0); }

static void callGetSetuped(void) { CHECK_EQ(BOUND(GetSetuped)(), 0); }

/* A fill without a count goes on until the host stops it from its pump. */
static void callSTOPIT(void) {
    closedUsbSession();
    gPumps = 0;
    gStopAtPump = 3;
    BOUND(SetApplicationPM)(pump);
    gPumps = 0;
    BOUND(KWU_FillSensor)(0, 0);
    CHECK_EQ(gPumps, 3);
    BOUND(STOPIT)();
    BOUND(SetApplicationPM)(NULL);
    gStopAtPump = 0;
    /* The flag is cleared again by the next operation's start. */
    checkRefused(BOUND(Chip_Touch)(), CLOSED_BRIDGE);
}

static void callSetApplicationPM(void) {
    gPumps = 0;
    BOUND(SetApplicationPM)(pump);
    CHECK_EQ(gPumps, 1);
    BOUND(SetApplicationPM)(NULL);
    CHECK_EQ(gPumps, 1);
}

static int gShows = 0;
static double gLastShown = -1;
static void ZORVIK_CALL show(double progress) {
    ++gShows;
    gLastShown = progress;
}

/* A download on the closed bridge shows its start and never its end. */
static void callSetDataShow(void) {
    gShows = 0;
    gLastShown = -1;
    BOUND(SetDataShow)(show);
    closedUsbSession();
    BOUND(Chip_Download)();
    CHECK_EQ(gShows, 1);
    CHECK(gLastShown == 0.0);
    BOUND(SetDataShow)(NULL);
    BOUND(Chip_Download)();
    CHECK_EQ(gShows, 1);
}

static int gDoubleTouchAsks = 0;
static int64_t gDoubleTouchReader = 0;
static zvBool ZORVIK_CALL ignoreDoubles(int64_t reader) {
    ++gDoubleTouchAsks;
    gDoubleTouchReader = reader;
    return 1;
}

static void callNUV_SetIgnoreDoubleTouch(void) {
    gDoubleTouchAsks = 0;
    BOUND(NUV_SetIgnoreDoubleTouch)(ignoreDoubles);
    decodeStream();
    CHECK_EQ(gDoubleTouchAsks, 1);
    CHECK_EQ(gDoubleTouchReader, 74565);
    checkStreamEvents(STREAM_EVENTS_WITHOUT_DOUBLES);
    BOUND(NUV_SetIgnoreDoubleTouch)(NULL);
    decodeStream();
    checkStreamEvents(STREAM_EVENTS);
}

/* Its effect shows in a download only (the adapter phase); here it must
 * leave the decoding alone. */
static void callDEBUG_Set(void) {
    BOUND(DEBUG_Set)(0, -1, 0);
    decodeStream();
    checkStreamEvents(STREAM_EVENTS);
}

static void callDownloader_SetCom(void) {
    uint8_t port[256], back[256];
    char longest[256];
    memset(longest, 'x', 255);
    longest[255] = 0;
    memcpy(longest, "/dev/", 5);
    setShortString(port, longest);
    BOUND(Downloader_SetCom)(port);
    memset(back, 0xEE, sizeof back);
    BOUND(Downloader_GetCom)(back);
    CHECK(memcmp(back, port, 256) == 0);
    setShortString(port, "COM1");
    BOUND(Downloader_SetCom)(port);
}

static void callDownloader_GetCom(void) {
    uint8_t port[256], back[256];
    setShortString(port, "/dev/ttyUSB0");
    BOUND(Downloader_SetCom)(port);
    memset(back, 0xEE, sizeof back);
    BOUND(Downloader_GetCom)(back);
    CHECK(shortStringIs(back, "/dev/ttyUSB0"));
}

static void callDownloader_SetModel(void) {
    const uint8_t models[] = {ZV_MODEL_KWA, ZV_MODEL_KWC, ZV_MODEL_KWE, ZV_MODEL_KWD, 9};
    for (size_t i = 0; i < sizeof models; ++i) {
        BOUND(Downloader_SetModel)(models[i]);
        CHECK_EQ(BOUND(Downloader_GetModel)(), models[i]);
    }
    BOUND(Downloader_SetModel)(ZV_MODEL_KWD);
}

static void callDownloader_GetModel(void) {
    BOUND(Downloader_SetModel)(ZV_MODEL_KWE);
    CHECK_EQ(BOUND(Downloader_GetModel)(), ZV_MODEL_KWE);
    BOUND(Downloader_SetModel)(ZV_MODEL_KWD);
}

/* ------------------------------------------------------------------ */
/* Identifiers and checksums */

static void callCalcCRC8(void) {
    CHECK_EQ(BOUND(CalcCRC8)(&kDs1996), 0x53);
    ID8 other = kDs1996;
    other.bytes[6] ^= 0x01;
    CHECK(BOUND(CalcCRC8)(&other) != 0x53);
}

static void callCalcCRC16(void) {
    const uint8_t check[] = "123456789";
    CHECK_EQ(BOUND(CalcCRC16)(check, 8), 0x44C2);
    /* Up to index 0: the CRC16 of the byte '1' alone. */
    CHECK(BOUND(CalcCRC16)(check, 0) != 0x44C2);
}

static void callID8ToStr(void) {
    uint8_t text[256];
    memset(text, 0xEE, sizeof text);
    BOUND(ID8ToStr)(text, &kDs1996);
    CHECK(shortStringIs(text, "0C00000012A4F153"));
}

static void callID8ToStrWide(void) {
    uint8_t text[256];
    memset(text, 0xEE, sizeof text);
    BOUND(ID8ToStrWide)(text, &kDs1996);
    CHECK(shortStringIs(text, "0C-00000012A4F1*53"));
}

static void callStrToID8(void) {
    uint8_t text[256];
    ID8 id;
    memset(&id, 0, sizeof id);
    setShortString(text, "0C00000012A4F153");
    CHECK_EQ(BOUND(StrToID8)(text, &id), 1);
    CHECK(memcmp(&id, &kDs1996, sizeof id) == 0);
    setShortString(text, "0C00000012A4F1");
    CHECK_EQ(BOUND(StrToID8)(text, &id), 0);
}

static void callStrWideToID8(void) {
    uint8_t text[256];
    ID8 id;
    memset(&id, 0, sizeof id);
    setShortString(text, "0C-00000012A4F1*53");
    CHECK_EQ(BOUND(StrWideToID8)(text, &id), 1);
    CHECK(memcmp(&id, &kDs1996, sizeof id) == 0);
    setShortString(text, "0C-0000zz12A4F1*53");
    CHECK_EQ(BOUND(StrWideToID8)(text, &id), 0);
}

static void callEqualID(void) {
    ID8 same = kDs1996, other = kDs1996;
    other.bytes[7] ^= 0x80;
    CHECK_EQ(BOUND(EqualID)(&kDs1996, &same), 1);
    CHECK_EQ(BOUND(EqualID)(&kDs1996, &other), 0);
}

static void callHexToByte(void) {
    uint8_t text[256];
    uint8_t value = 0;
    setShortString(text, "a5");
    CHECK_EQ(BOUND(HexToByte)(text, &value), 1);
    CHECK_EQ(value, 0xA5);
    setShortString(text, "G1");
    CHECK_EQ(BOUND(HexToByte)(text, &value), 0);
}

static void callVC4BToInt64(void) {
    CHECK_EQ(BOUND(VC4BToInt64)(0x78, 0x56, 0x34, 0x12), 0x12345678LL);
    CHECK_EQ(BOUND(VC4BToInt64)(0xFF, 0xFF, 0xFF, 0xFF), 4294967295LL);
}

/* ------------------------------------------------------------------ */
/* Communication log */

static void callLogGet(void) {
    closedUsbSession();
    CHECK_EQ(strlen(BOUND(logGet)()), 0);
    BOUND(Downloader_SetModel)(9);
    BOUND(StartCommunication)();
    const char *line = BOUND(logGet)();
    CHECK(strstr(line, "StartCommunication") != NULL && strstr(line, "210") != NULL);
    BOUND(Downloader_SetModel)(ZV_MODEL_KWD);
}

static void callLogGetFull(void) {
    closedUsbSession();
    BOUND(Downloader_SetModel)(9);
    BOUND(StartCommunication)();
    BOUND(CloseCommunication)();
    BOUND(Downloader_SetModel)(ZV_MODEL_KWD);
    const char *full = BOUND(logGetFull)();
    const char *start = strstr(full, "StartCommunication");
    const char *close = strstr(full, "CloseCommunication");
    CHECK(start != NULL && close != NULL && start < close);
}

static void callLogClear(void) {
    BOUND(Downloader_SetModel)(9);
    BOUND(StartCommunication)();
    BOUND(Downloader_SetModel)(ZV_MODEL_KWD);
    CHECK(strlen(BOUND(logGetFull)()) > 0);
    BOUND(logClear)();
    CHECK_EQ(strlen(BOUND(logGetFull)()), 0);
    CHECK_EQ(strlen(BOUND(logGet)()), 0);
}

/* ------------------------------------------------------------------ */
/* Adapters */

/* The DS1982 and DS1977 exports go to their own chip only: the record
 * holds one of those. */
static void touchedFamily(uint8_t family) {
    ID8 id = kDs1996;
    id.bytes[0] = family;
    BOUND(net_Chip_GetID)()->ID = id;
}

static void callKWC_DS1982Read(void) {
    closedUsbSession();
    touchedFamily(0x09);
    uint8_t data = 0xEE;
    checkRefused(BOUND(KWC_DS1982Read)(0, &data), CLOSED_KWC);
    CHECK_EQ(data, 0xEE);
}

static void callKWC_DS1982Write(void) {
    closedUsbSession();
    touchedFamily(0x09);
    checkRefused(BOUND(KWC_DS1982Write)(0, 0x5A), CLOSED_KWC);
}

static void callDevelop(void) {
    closedUsbSession();
    const uint8_t askIdentity[2] = {0x01, 0xF0};
    uint8_t answer[81];
    checkRefused(BOUND(Develop)(askIdentity, 1, 5, answer), CLOSED_BRIDGE);
}

static void callChip_DS1977_ReadPage(void) {
    closedUsbSession();
    touchedFamily(0x37);
    uint8_t page[64];
    checkRefused(BOUND(Chip_DS1977_ReadPage)(1, page), CLOSED_BRIDGE);
}

static void callChip_DS1977_WritePage(void) {
    closedUsbSession();
    touchedFamily(0x37);
    uint8_t page[64];
    memset(page, 0x5A, sizeof page);
    checkRefused(BOUND(Chip_DS1977_WritePage)(1, page), CLOSED_BRIDGE);
}

/* A counted fill makes count + 1 touches, each followed by the pump; every
 * exchange fails on the closed bridge, and the fill still returns. The log
 * names the first failure: the write to a bridge that is not open. */
static void callKWU_FillSensor(void) {
    closedUsbSession();
    gPumps = 0;
    BOUND(SetApplicationPM)(pump);
    gPumps = 0;
    BOUND(KWU_FillSensor)(2, 0);
    BOUND(SetApplicationPM)(NULL);
    CHECK_EQ(gPumps, 3);
    CHECK(strstr(BOUND(logGet)(), "FT_Write (no USB adapter is open): 1 ") != NULL);
}

/* ------------------------------------------------------------------ */
/* Current chip, pages and raw transfers */

static void callChip_Touch(void) {
    closedUsbSession();
    checkRefused(BOUND(Chip_Touch)(), CLOSED_BRIDGE);
}

static void callChip_RawUpload(void) {
    closedUsbSession();
    checkRefused(BOUND(Chip_RawUpload)(64), CLOSED_BRIDGE);
}

static void callChip_RawDownload(void) {
    closedUsbSession();
    int32_t read = -7;
    checkRefused(BOUND(Chip_RawDownload)(64, &read), CLOSED_BRIDGE);
}

static void callSend_Order(void) {
    closedUsbSession();
    checkRefused(BOUND(Send_Order)(2), CLOSED_BRIDGE);
}

static void callChip_GetID(void) {
    BOUND(Chip_Decode_ID)(&kDs1996);
    ID8 id;
    memset(&id, 0, sizeof id);
    BOUND(Chip_GetID)(&id);
    CHECK(memcmp(&id, &kDs1996, sizeof id) == 0);
}

static void callNet_Chip_GetID(void) {
    rChip *chip = BOUND(net_Chip_GetID)();
    CHECK(chip != NULL);
    if (chip == NULL) return;
    BOUND(Chip_SetPurpose)(3);
    CHECK_EQ(chip->Purpose, 3);
    chip->Relee = 0x42;
    CHECK_EQ(BOUND(Chip_GetRelee)(), 0x42);
}

static void callChip_Decode_ID(void) {
    const ID8 ds1995 = {{0x0A, 0, 0, 0, 0, 0, 0x01, 0x00}};
    const ID8 ds1977 = {{0x37, 0, 0, 0, 0, 0, 0x01, 0x00}};
    rChipTechInfo info;
    BOUND(Chip_Decode_ID)(&ds1995);
    BOUND(Chip_GetTechInfo)(&info);
    CHECK_EQ(BOUND(Chip_GetFamily)(), 0x0A);
    CHECK(info.PageLength == 32 && info.Capacity == 2048 && info.LastPage == 63);
    BOUND(Chip_Decode_ID)(&ds1977);
    BOUND(Chip_GetTechInfo)(&info);
    CHECK_EQ(BOUND(Chip_GetFamily)(), 0x37);
    CHECK(info.PageLength == 64 && info.Capacity == 32768 && info.LastPage == 511);
    BOUND(Chip_Decode_ID)(&kDs1996);
}

static void callChip_IsDataChip(void) {
    const ID8 ds1990 = {{0x01, 0, 0, 0, 0, 0, 0x01, 0x00}};
    CHECK_EQ(BOUND(Chip_IsDataChip)(&kDs1996), 1);
    CHECK_EQ(BOUND(Chip_IsDataChip)(&ds1990), 0);
}

static void callChip_GetPurpose(void) {
    BOUND(Chip_SetPurpose)(2);
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 2);
}

static void callChip_SetPurpose(void) {
    for (uint8_t purpose = 0; purpose <= 10; ++purpose) {
        BOUND(Chip_SetPurpose)(purpose);
        CHECK_EQ(BOUND(net_Chip_GetID)()->Purpose, purpose);
    }
}

static void callChip_GetFamily(void) {
    BOUND(Chip_Decode_ID)(&kDs1996);
    CHECK_EQ(BOUND(Chip_GetFamily)(), 0x0C);
}

static void callChip_GetTechInfo(void) {
    BOUND(Chip_Decode_ID)(&kDs1996);
    rChipTechInfo info;
    memset(&info, 0xEE, sizeof info);
    BOUND(Chip_GetTechInfo)(&info);
    CHECK(info.PageLength == 32 && info.Capacity == 8192 && info.LastPage == 255);
}

static const ID8 kZrb = {{0xAB, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x1F}};

static void callChip_GetZRB_ID(void) {
    BOUND(Chip_SetZRB_ID)(&kZrb);
    ID8 id;
    memset(&id, 0, sizeof id);
    BOUND(Chip_GetZRB_ID)(&id);
    CHECK(memcmp(&id, &kZrb, sizeof id) == 0);
}

static void callChip_SetZRB_ID(void) {
    BOUND(Chip_SetZRB_ID)(&kZrb);
    CHECK(memcmp(&BOUND(net_Chip_GetID)()->ZRB_ID, &kZrb, sizeof kZrb) == 0);
}

static void callChip_GetRelee(void) {
    BOUND(Chip_SetRelee)(0x03);
    CHECK_EQ(BOUND(Chip_GetRelee)(), 0x03);
}

static void callChip_SetRelee(void) {
    BOUND(Chip_SetRelee)(0x81);
    CHECK_EQ(BOUND(net_Chip_GetID)()->Relee, 0x81);
}

static void callChip_GetDateTime(void) {
    BOUND(Chip_SetDateTime)(kFirstTouch);
    CHECK(BOUND(Chip_GetDateTime)() == kFirstTouch);
}

static void callChip_SetDateTime(void) {
    BOUND(Chip_SetDateTime)(46000.25);
    CHECK(BOUND(net_Chip_GetID)()->DateTime == 46000.25);
}

/* A standard info page built by hand: signature, end and maximum address
 * (little-endian), the purpose key, the maker. Its CRC is not checked. */
static void standardInfoPage(uint8_t *page, uint16_t end, uint16_t max, uint8_t key) {
    memset(page, 0, 32);
    memcpy(page, "KWC", 3);
    page[3] = (uint8_t)end, page[4] = (uint8_t)(end >> 8);
    page[5] = (uint8_t)max, page[6] = (uint8_t)(max >> 8);
    page[7] = key;
    memcpy(page + 14, "VARNO", 5);
}

static void decodeTransferPage(void) {
    uint8_t page[32];
    BOUND(Chip_Decode_ID)(&kDs1996);
    standardInfoPage(page, 0x0120, 0x2000, 0x00);
    CHECK_EQ(BOUND(Chip_Decode_Info)(page), ZV_OK);
}

static void callChip_GetPercentage(void) {
    decodeTransferPage();
    const double expected = 256.0 / (8192 - 32) * 100.0;
    const double got = BOUND(Chip_GetPercentage)();
    CHECK(got > expected - 1e-9 && got < expected + 1e-9);
}

static void callChip_GetActualSize(void) {
    decodeTransferPage();
    CHECK_EQ(BOUND(Chip_GetActualSize)(), 0x0120 - 32);
}

static void callChip_GetMaxSize(void) {
    decodeTransferPage();
    CHECK_EQ(BOUND(Chip_GetMaxSize)(), 0x2000);
}

/* A ZRB count chip's page carries the count. */
static void callChip_GetChipCount(void) {
    uint8_t page[32];
    memset(page, 0, sizeof page);
    memcpy(page, "VARNO ZRBS1 ", 12);
    page[12] = 0xAA;
    page[13] = 0x12, page[14] = 0x34, page[15] = 0x56, page[16] = 0x78;
    page[17] = 17;
    BOUND(Chip_Decode_ID)(&kDs1996);
    CHECK_EQ(BOUND(Chip_Decode_Info)(page), ZV_OK);
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 7);
    CHECK_EQ(BOUND(Chip_GetChipCount)(), 17);
    ID8 zrb;
    BOUND(Chip_GetZRB_ID)(&zrb);
    CHECK(zrb.bytes[3] == 0x12 && zrb.bytes[4] == 0x34 && zrb.bytes[5] == 0x56 && zrb.bytes[6] == 0x78);
}

static void callChip_Sensor(void) {
    rChip *chip = BOUND(net_Chip_GetID)();
    chip->Sensor = 0;
    CHECK_EQ(BOUND(Chip_Sensor)(), 0);
    chip->Sensor = 1;
    CHECK_EQ(BOUND(Chip_Sensor)(), 1);
    chip->Sensor = 0;
}

static void callChip_SensorSerial(void) {
    BOUND(net_Chip_GetID)()->SensorInfo.Serial = 20260412;
    CHECK_EQ(BOUND(Chip_SensorSerial)(), 20260412);
}

static uint8_t *patternBuffer(uint8_t seed) {
    uint8_t *buffer = malloc(ZV_BUFFER_SIZE);
    if (buffer == NULL) exit(1);
    for (size_t i = 0; i < ZV_BUFFER_SIZE; ++i) buffer[i] = (uint8_t)(i * 7 + seed);
    return buffer;
}

static void callSetUploadData(void) {
    uint8_t *data = patternBuffer(1);
    uint8_t *back = calloc(ZV_BUFFER_SIZE, 1);
    BOUND(SetUploadData)(data);
    BOUND(GetUploadData)(back);
    CHECK(memcmp(data, back, ZV_BUFFER_SIZE) == 0);
    free(data);
    free(back);
}

static void callGetUploadData(void) {
    uint8_t *data = patternBuffer(3);
    uint8_t *back = calloc(ZV_BUFFER_SIZE, 1);
    BOUND(SetUploadData)(data);
    BOUND(GetUploadData)(back);
    CHECK(back[0] == 3 && back[ZV_BUFFER_SIZE - 1] == data[ZV_BUFFER_SIZE - 1]);
    CHECK(memcmp(data, back, ZV_BUFFER_SIZE) == 0);
    free(data);
    free(back);
}

/* The download buffer holds what the decoding was handed, one byte more. */
static void callGetDownloadData(void) {
    uint8_t *back = patternBuffer(5);
    decodeStream();
    BOUND(GetDownloadData)(back);
    CHECK(memcmp(back, kStream, sizeof kStream) == 0);
    CHECK_EQ(back[sizeof kStream], 0xFF);
    free(back);
}

/* ------------------------------------------------------------------ */
/* Info page and chip content */

static void callChip_Decode_Info(void) {
    uint8_t page[32];
    BOUND(Chip_Decode_ID)(&kDs1996);
    standardInfoPage(page, 0x0420, 0x2000, 0xAA);
    CHECK_EQ(BOUND(Chip_Decode_Info)(page), ZV_OK);
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 2);
    CHECK_EQ(BOUND(Chip_GetActualSize)(), 0x0400);
    /* A page without a signature gives the chip no purpose. */
    memset(page, 0, sizeof page);
    CHECK_EQ(BOUND(Chip_Decode_Info)(page), ZV_OK);
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 0);
}

static void callChip_Encode_Create(void) {
    BOUND(Chip_Decode_ID)(&kDs1996);
    BOUND(Chip_SetPurpose)(2);
    int32_t start = -1, length = -1;
    uint8_t page[64];
    memset(page, 0xEE, sizeof page);
    memset(page, 0, 32);
    CHECK_EQ(BOUND(Chip_Encode_Create)(&start, &length, page), ZV_OK);
    CHECK_EQ(start, 0);
    CHECK_EQ(length, 32);
    uint8_t expected[32];
    standardInfoPage(expected, 0x0020, 0x2000, 0xAA);
    expected[19] = 0x00, expected[20] = 0x00, expected[21] = 0x01;  /* version */
    expected[29] = 'T';
    CHECK(memcmp(page, expected, 30) == 0);
    const uint16_t crc = BOUND(CalcCRC16)(page, 29);
    CHECK(page[30] == (uint8_t)crc && page[31] == (uint8_t)(crc >> 8));
    CHECK_EQ(page[32], 0xEE);
    /* The page decodes to the same purpose. */
    BOUND(Chip_SetPurpose)(0);
    CHECK_EQ(BOUND(Chip_Decode_Info)(page), ZV_OK);
    CHECK_EQ(BOUND(Chip_GetPurpose)(), 2);
    CHECK_EQ(BOUND(Chip_GetActualSize)(), 0);
}

static void callChip_Create(void) {
    closedUsbSession();
    checkRefused(BOUND(Chip_Create)(), CLOSED_BRIDGE);
}

static void callChip_TestDataChip(void) {
    closedUsbSession();
    checkRefused(BOUND(Chip_TestDataChip)(), CLOSED_BRIDGE);
}

static void callChip_UpgradeChip(void) {
    closedUsbSession();
    uint8_t file[256];
    scratchPath(file, "missing.vup");
    checkRefused(BOUND(Chip_UpgradeChip)(file), ZV_STATUS_FILE);
    const uint8_t firmware[40] = {0x12, 0x34};
    scratchPath(file, "reader.vup");
    writeScratchFile(file, firmware, sizeof firmware);
    closedUsbSession();
    checkRefused(BOUND(Chip_UpgradeChip)(file), CLOSED_BRIDGE);
}

/* ------------------------------------------------------------------ */
/* Event decoding */

static void callChip_LoadAndProcess(void) {
    uint8_t file[256];
    scratchPath(file, "missing.qvd");
    BOUND(logClear)();
    CHECK_EQ(BOUND(Chip_LoadAndProcess)(file), ZV_STATUS_FILE);
    /* A raw download file of a chip is its bytes. */
    scratchPath(file, "night.qvd");
    writeScratchFile(file, kStream, sizeof kStream);
    BOUND(Chip_Decode_Download)(kStream, 0);
    CHECK_EQ(BOUND(Chip_LoadAndProcess)(file), ZV_OK);
    checkStreamEvents(STREAM_EVENTS);
}

static void callChip_Download(void) {
    closedUsbSession();
    checkRefused(BOUND(Chip_Download)(), CLOSED_BRIDGE);
}

static void callChip_DownloadAndSave(void) {
    closedUsbSession();
    uint8_t file[256];
    scratchPath(file, "closed.qvd");
    checkRefused(BOUND(Chip_DownloadAndSave)(file), CLOSED_BRIDGE);
    CHECK(!fileExists(file));
}

static void callChip_Decode_Download(void) {
    decodeStream();
    checkStreamEvents(STREAM_EVENTS);
    /* Event 1 is the download itself. */
    rEvent event;
    BOUND(Chip_GetNuvEvent)(&event, 1);
    CHECK_EQ(event.EventType, 2);
}

/* ------------------------------------------------------------------ */
/* Event output */

static void callChip_GetNuvEvent(void) {
    decodeStream();
    rEvent event;
    memset(&event, 0xEE, sizeof event);
    BOUND(Chip_GetNuvEvent)(&event, 0);
    CHECK_EQ(event.EventType, 0xEE);
    BOUND(Chip_GetNuvEvent)(&event, STREAM_EVENTS + 1);
    CHECK_EQ(event.EventType, 0xEE);
    BOUND(Chip_GetNuvEvent)(&event, STREAM_EVENTS);
    CHECK_EQ(event.EventType, 0);
}

static void callChip_GetNuvCount(void) {
    decodeStream();
    CHECK_EQ(BOUND(Chip_GetNuvCount)(), STREAM_EVENTS);
}

static void callGetDownloadedData_NUV(void) {
    decodeStream();
    rNUVData *table = malloc(sizeof *table);
    if (table == NULL) exit(1);
    memset(table, 0xEE, sizeof *table);
    BOUND(GetDownloadedData_NUV)(table);
    CHECK_EQ(table->Count, STREAM_EVENTS);
    rEvent event;
    BOUND(Chip_GetNuvEvent)(&event, 3);
    CHECK(memcmp(&table->Event[2], &event, sizeof event) == 0);
    free(table);
}

static void callGetDownloadedData_NUVInfo(void) {
    rNUVInfo info[ZV_NUV_INFO_COUNT];
    memset(info, 0xEE, sizeof info);
    BOUND(GetDownloadedData_NUVInfo)(info);
    /* Every record is written: nothing of the fill is left at the end. */
    rNUVInfo untouched;
    memset(&untouched, 0xEE, sizeof untouched);
    CHECK(memcmp(&info[ZV_NUV_INFO_COUNT - 1], &untouched, sizeof untouched) != 0);
    CHECK(memcmp(&info[0], &untouched, sizeof untouched) != 0);
}

static void callChip_SaveDataCSV(void) {
    decodeStream();
    uint8_t file[256];
    scratchPath(file, "events.csv");
    CHECK_EQ(BOUND(Chip_SaveDataCSV)(file), ZV_OK);
    char path[256];
    memcpy(path, file + 1, file[0]);
    path[file[0]] = 0;
    FILE *csv = fopen(path, "r");
    CHECK(csv != NULL);
    if (csv == NULL) return;
    int lines = 0, withCheckpoint = 0;
    char line[1024];
    while (fgets(line, sizeof line, csv) != NULL) {
        ++lines;
        if (strstr(line, "563412") != NULL) ++withCheckpoint;
    }
    fclose(csv);
    CHECK(lines >= STREAM_EVENTS);
    CHECK_EQ(withCheckpoint, 2);
    /* A directory that does not exist cannot take the file. */
    scratchPath(file, "no/such/dir/events.csv");
    CHECK_EQ(BOUND(Chip_SaveDataCSV)(file), ZV_STATUS_FILE);
}

static void callNet_GetDownloadedData_NUV_xml(void) {
    decodeStream();
    int32_t part = 0, parts = -1;
    uint8_t *chunk = malloc(10001);
    if (chunk == NULL) exit(1);
    memset(chunk, 0xEE, 10001);
    uint8_t *buffer = chunk;
    BOUND(net_GetDownloadedData_NUV_xml)(&part, &parts, &buffer);
    CHECK_EQ(parts, 0);
    CHECK_EQ(chunk[10000], 0xEE);
    chunk[10000] = 0;
    CHECK(strstr((const char *)chunk, "<Data") != NULL);
    int events = 0;
    for (const char *at = (const char *)chunk; (at = strstr(at, "<Event")) != NULL; ++at) ++events;
    CHECK_EQ(events, STREAM_EVENTS);
    /* Outside the text a chunk is all zeros. */
    part = 1;
    memset(chunk, 0xEE, 10000);
    BOUND(net_GetDownloadedData_NUV_xml)(&part, &parts, &buffer);
    CHECK(chunk[0] == 0 && chunk[9999] == 0);
    free(chunk);
}

/* ------------------------------------------------------------------ */
/* G3 reader settings and protocol: every one goes to the reader. */

static void callG3_SetupFixed(void) {
    closedUsbSession();
    uint8_t description[256], password[256];
    setShortString(description, "North gate round, night shift 01");
    setShortString(password, "12345678");
    checkRefused(BOUND(G3_SetupFixed)(100001, description, password, 0xFFFF, 512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0),
                 CLOSED_BRIDGE);
}

static void callG3_SetupResetCounters(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupResetCounters)(), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_Lock(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_Lock)(0), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_DataFormatTime(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_DataFormatTime)(1), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_DataFormatID(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_DataFormatID)(0, 1, 1, 1, 0, 0, 0, 0), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_DataChip(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_DataChip)(1), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_LowCapacityWarning(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_LowCapacityWarning)(0xE000, 10), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_SoundVolume(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_SoundVolume)(2), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_KeypadDigits(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_KeypadDigits)(4), CLOSED_BRIDGE);
}

static void callG3_SetupVariable_TemperatureWarning(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_SetupVariable_TemperatureWarning)(5, 40), CLOSED_BRIDGE);
}

static void callG3_WriteInternalEEPROM(void) {
    closedUsbSession();
    const uint8_t bytes[2] = {0x01, 0x02};
    checkRefused(BOUND(G3_WriteInternalEEPROM)(0x70, 2, bytes, 1), CLOSED_BRIDGE);
}

static void callG3_FirmwareVersion(void) {
    closedUsbSession();
    uint8_t firmware = 0xEE;
    checkRefused(BOUND(G3_FirmwareVersion)(&firmware), CLOSED_BRIDGE);
}

static void callG3_DeleteAllData(void) {
    closedUsbSession();
    checkRefused(BOUND(G3_DeleteAllData)(), CLOSED_BRIDGE);
}

/* The reader state of the record, as a host that wrote it expects. */
static void sensorRecord(void) {
    rSensor *s = &BOUND(net_Chip_GetID)()->SensorInfo;
    memset(s, 0, sizeof *s);
    s->Serial = 20260412;
    s->Hardware = 3;
    s->Firmware = 2;
    s->EEPROM1024 = 1;
    s->Volume = 2;
    s->AntiVandal[7] = 9;
    s->AntiVandalCount[7] = 300;
    s->HighTemperatureWarning = 41;
    s->Description[0] = 5;
    memcpy(s->Description + 1, "North", 5);
}

static void callG3_SetupReturnData(void) {
    sensorRecord();
    struct G3Data data;
    g3ReturnData(&data);
    CHECK_EQ(data.serial, 20260412);
    CHECK(data.hardware == 3 && data.firmware == 2);
    CHECK_EQ(data.memoryKbit, 1024);
    CHECK(data.volume == 2 && data.av[7] == 9 && data.avCount[7] == 300 && data.highWarning == 41);
    CHECK(shortStringIs(data.description, "North"));
}

static void callG3_SetupReturnDataDotNet(void) {
    sensorRecord();
    struct G3Data data;
    uint8_t text[64];
    memset(text, 0xEE, sizeof text);
    CHECK_EQ(g3ReturnDataDotNet(&data, text), 5);
    CHECK(memcmp(text, "North", 6) == 0);
    CHECK_EQ(data.serial, 20260412);
    CHECK_EQ(data.memoryKbit, 1024);
}

/* ------------------------------------------------------------------ */
/* Downloader device and firmware */

static void callDownloader_GetNumber(void) {
    closedUsbSession();
    checkRefused(BOUND(Downloader_GetNumber)(), CLOSED_BRIDGE);
}

static void callDownloader_GetID(void) {
    ID8 *kept = BOUND(net_Downloader_GetID)();
    *kept = kZrb;
    ID8 id;
    memset(&id, 0, sizeof id);
    BOUND(Downloader_GetID)(&id);
    CHECK(memcmp(&id, &kZrb, sizeof id) == 0);
}

static void callNet_Downloader_GetID(void) {
    ID8 *kept = BOUND(net_Downloader_GetID)();
    CHECK(kept != NULL && kept == BOUND(net_Downloader_GetID)());
}

static void callDownloader_GetvFW(void) {
    BOUND(Downloader_SetvFW)(0x21);
    CHECK_EQ(BOUND(Downloader_GetvFW)(), 0x21);
}

static void callDownloader_SetvFW(void) {
    BOUND(Downloader_SetvFW)(0xFE);
    CHECK_EQ(BOUND(Downloader_GetvFW)(), 0xFE);
}

static void callDownloader_GetHWModel(void) {
    closedUsbSession();
    uint8_t model = 0xEE;
    checkRefused(BOUND(Downloader_GetHWModel)(&model), CLOSED_BRIDGE);
    CHECK_EQ(model, 0xEE);
}

static void callDownloader_ReadEEPROM(void) {
    closedUsbSession();
    uint8_t value = 0xEE;
    checkRefused(BOUND(Downloader_ReadEEPROM)(0x10, &value), CLOSED_BRIDGE);
    CHECK_EQ(value, 0xEE);
}

static void callDownloader_WriteEEPROM(void) {
    closedUsbSession();
    checkRefused(BOUND(Downloader_WriteEEPROM)(0x10, 0x5A), CLOSED_BRIDGE);
}

static void callDownloader_EnterProgramMode(void) {
    closedUsbSession();
    checkRefused(BOUND(Downloader_EnterProgramMode)(), CLOSED_BRIDGE);
}

static void callDownloader_SendCode(void) {
    closedUsbSession();
    checkRefused(BOUND(Downloader_SendCode)(0x01, 0x0100, 0x1234, 0), CLOSED_BRIDGE);
}

static void callDownloader_SetNumber(void) {
    closedUsbSession();
    checkRefused(BOUND(Downloader_SetNumber)(0x01, 8, &kDs1996), CLOSED_BRIDGE);
}

static void callDownloader_VAU(void) {
    closedUsbSession();
    uint8_t file[256];
    scratchPath(file, "missing.vau");
    checkRefused(BOUND(Downloader_VAU)(file, 0xD1, 0xFF), ZV_STATUS_FILE);
}

static void callDownloader_VAUInfo(void) {
    uint8_t file[256], text[256];
    scratchPath(file, "missing.vau");
    memset(text, 0xEE, sizeof text);
    BOUND(logClear)();
    CHECK_EQ(BOUND(Downloader_VAUInfo)(file, text, 255), ZV_STATUS_FILE);
    CHECK_EQ(text[0], 0xEE);
    CHECK(strstr(BOUND(logGet)(), ": 231 ") != NULL);
}

/* ------------------------------------------------------------------ */

#define ENTRY(name, needs) {#name, needs, call##name}
#define NET_ENTRY(name, needs) {"net_" #name, needs, callNet_##name}

const struct ExportCall kExportCalls[] = {
    ENTRY(StartCommunication, NEEDS_ADAPTER),
    ENTRY(CloseCommunication, NEEDS_ADAPTER),
    ENTRY(GetRunning, NEEDS_NOTHING),
    ENTRY(GetSetuped, NEEDS_NOTHING),
    ENTRY(STOPIT, NEEDS_NOTHING),
    ENTRY(SetApplicationPM, NEEDS_NOTHING),
    ENTRY(SetDataShow, NEEDS_NOTHING),
    ENTRY(NUV_SetIgnoreDoubleTouch, NEEDS_NOTHING),
    ENTRY(DEBUG_Set, NEEDS_ADAPTER),
    ENTRY(Downloader_SetCom, NEEDS_NOTHING),
    ENTRY(Downloader_GetCom, NEEDS_NOTHING),
    ENTRY(Downloader_SetModel, NEEDS_NOTHING),
    ENTRY(Downloader_GetModel, NEEDS_NOTHING),
    ENTRY(CalcCRC8, NEEDS_NOTHING),
    ENTRY(CalcCRC16, NEEDS_NOTHING),
    ENTRY(ID8ToStr, NEEDS_NOTHING),
    ENTRY(ID8ToStrWide, NEEDS_NOTHING),
    ENTRY(StrToID8, NEEDS_NOTHING),
    ENTRY(StrWideToID8, NEEDS_NOTHING),
    ENTRY(EqualID, NEEDS_NOTHING),
    ENTRY(HexToByte, NEEDS_NOTHING),
    ENTRY(VC4BToInt64, NEEDS_NOTHING),
    {"logGet", NEEDS_NOTHING, callLogGet},
    {"logGetFull", NEEDS_NOTHING, callLogGetFull},
    {"logClear", NEEDS_NOTHING, callLogClear},
    ENTRY(KWC_DS1982Read, NEEDS_ADAPTER),
    ENTRY(KWC_DS1982Write, NEEDS_ADAPTER),
    ENTRY(Develop, NEEDS_ADAPTER),
    ENTRY(Chip_DS1977_ReadPage, NEEDS_ADAPTER),
    ENTRY(Chip_DS1977_WritePage, NEEDS_ADAPTER),
    ENTRY(KWU_FillSensor, NEEDS_ADAPTER),
    ENTRY(Chip_Touch, NEEDS_ADAPTER),
    ENTRY(Chip_RawUpload, NEEDS_ADAPTER),
    ENTRY(Chip_RawDownload, NEEDS_ADAPTER),
    ENTRY(Send_Order, NEEDS_ADAPTER),
    ENTRY(Chip_GetID, NEEDS_NOTHING),
    NET_ENTRY(Chip_GetID, NEEDS_NOTHING),
    ENTRY(Chip_Decode_ID, NEEDS_NOTHING),
    ENTRY(Chip_IsDataChip, NEEDS_NOTHING),
    ENTRY(Chip_GetPurpose, NEEDS_NOTHING),
    ENTRY(Chip_SetPurpose, NEEDS_NOTHING),
    ENTRY(Chip_GetFamily, NEEDS_NOTHING),
    ENTRY(Chip_GetTechInfo, NEEDS_NOTHING),
    ENTRY(Chip_GetZRB_ID, NEEDS_NOTHING),
    ENTRY(Chip_SetZRB_ID, NEEDS_NOTHING),
    ENTRY(Chip_GetRelee, NEEDS_NOTHING),
    ENTRY(Chip_SetRelee, NEEDS_NOTHING),
    ENTRY(Chip_GetDateTime, NEEDS_NOTHING),
    ENTRY(Chip_SetDateTime, NEEDS_NOTHING),
    ENTRY(Chip_GetPercentage, NEEDS_NOTHING),
    ENTRY(Chip_GetActualSize, NEEDS_NOTHING),
    ENTRY(Chip_GetMaxSize, NEEDS_NOTHING),
    ENTRY(Chip_GetChipCount, NEEDS_NOTHING),
    ENTRY(Chip_Sensor, NEEDS_NOTHING),
    ENTRY(Chip_SensorSerial, NEEDS_NOTHING),
    ENTRY(SetUploadData, NEEDS_NOTHING),
    ENTRY(GetUploadData, NEEDS_NOTHING),
    ENTRY(GetDownloadData, NEEDS_NOTHING),
    ENTRY(Chip_Decode_Info, NEEDS_NOTHING),
    ENTRY(Chip_Encode_Create, NEEDS_NOTHING),
    ENTRY(Chip_Create, NEEDS_ADAPTER),
    ENTRY(Chip_TestDataChip, NEEDS_ADAPTER),
    ENTRY(Chip_UpgradeChip, NEEDS_ADAPTER),
    ENTRY(Chip_LoadAndProcess, NEEDS_NOTHING),
    ENTRY(Chip_Download, NEEDS_ADAPTER),
    ENTRY(Chip_DownloadAndSave, NEEDS_ADAPTER),
    ENTRY(Chip_Decode_Download, NEEDS_NOTHING),
    ENTRY(Chip_GetNuvEvent, NEEDS_NOTHING),
    ENTRY(Chip_GetNuvCount, NEEDS_NOTHING),
    ENTRY(GetDownloadedData_NUV, NEEDS_NOTHING),
    ENTRY(GetDownloadedData_NUVInfo, NEEDS_NOTHING),
    ENTRY(Chip_SaveDataCSV, NEEDS_NOTHING),
    NET_ENTRY(GetDownloadedData_NUV_xml, NEEDS_NOTHING),
    ENTRY(G3_SetupFixed, NEEDS_G3_READER),
    ENTRY(G3_SetupResetCounters, NEEDS_G3_READER),
    ENTRY(G3_SetupReturnData, NEEDS_G3_READER),
    ENTRY(G3_SetupReturnDataDotNet, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_Lock, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_DataFormatTime, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_DataFormatID, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_DataChip, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_LowCapacityWarning, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_SoundVolume, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_KeypadDigits, NEEDS_G3_READER),
    ENTRY(G3_SetupVariable_TemperatureWarning, NEEDS_G3_READER),
    ENTRY(G3_WriteInternalEEPROM, NEEDS_G3_READER),
    ENTRY(G3_FirmwareVersion, NEEDS_G3_READER),
    ENTRY(G3_DeleteAllData, NEEDS_G3_READER),
    ENTRY(Downloader_GetNumber, NEEDS_ADAPTER),
    ENTRY(Downloader_GetID, NEEDS_ADAPTER),
    NET_ENTRY(Downloader_GetID, NEEDS_ADAPTER),
    ENTRY(Downloader_GetvFW, NEEDS_ADAPTER),
    ENTRY(Downloader_SetvFW, NEEDS_NOTHING),
    ENTRY(Downloader_GetHWModel, NEEDS_ADAPTER),
    ENTRY(Downloader_ReadEEPROM, NEEDS_ADAPTER),
    ENTRY(Downloader_WriteEEPROM, NEEDS_ADAPTER),
    ENTRY(Downloader_EnterProgramMode, NEEDS_ADAPTER),
    ENTRY(Downloader_SendCode, NEEDS_ADAPTER),
    ENTRY(Downloader_SetNumber, NEEDS_ADAPTER),
    ENTRY(Downloader_VAU, NEEDS_ADAPTER),
    ENTRY(Downloader_VAUInfo, NEEDS_NOTHING),
};
const size_t kExportCallCount = sizeof kExportCalls / sizeof kExportCalls[0];

void callEveryExportOnAClosedSession(void) {
    for (size_t i = 0; i < kExportCallCount; ++i) {
        forgetCalls();
        const int before = gFailures;
        kExportCalls[i].onClosedSession();
        if (!wasCalled(kExportCalls[i].name)) {
            fprintf(stderr, "the call of %s does not call it\n", kExportCalls[i].name);
            ++gFailures;
        }
        if (gFailures != before) fprintf(stderr, "  ... in the call of %s\n", kExportCalls[i].name);
    }
    /* Nothing was opened on the way. */
    CHECK_EQ(BOUND(GetSetuped)(), 0);
    CHECK_EQ(BOUND(GetRunning)(), 0);
}
