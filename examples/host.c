/* host: the smallest host program in C that links against libzorvik at build
 * time. It opens the adapter, touches the chip or reader on it, downloads
 * its events and prints how many there are and the first and last one.
 *
 *   cc host.c $(pkg-config --cflags --libs zorvik) -o host
 *   host [--model 1|3|5|7] [--port COM1]
 *
 * With ZORVIK_SIMULATOR=demo the library talks to its simulated
 * installation instead of real adapters. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zorvik.h>

static int fail(const char *step, uint8_t status) {
    fprintf(stderr, "host: %s failed with %u (%s)\n", step, status, logGet());
    CloseCommunication();
    return 1;
}

static void printEvent(unsigned index) {
    rEvent event;
    memset(&event, 0, sizeof event);
    Chip_GetNuvEvent(&event, (uint16_t)index);
    printf("event %u: type %u, identifier ", index, event.EventType);
    for (int i = 0; i < 8; ++i) printf("%02X", event.ID.bytes[i]);
    printf("\n");
}

int main(int argc, char **argv) {
    int model = ZV_MODEL_KWD;
    const char *port = "COM1";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--model") == 0) {
            model = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--port") == 0) {
            port = argv[i + 1];
        } else {
            fprintf(stderr, "usage: host [--model 1|3|5|7] [--port COM1]\n");
            return 2;
        }
    }

    zvShortString portName;
    const size_t length = strlen(port) > ZV_SHORT_STRING_MAX ? ZV_SHORT_STRING_MAX : strlen(port);
    portName[0] = (uint8_t)length;
    memcpy(portName + 1, port, length);
    Downloader_SetCom(portName);
    Downloader_SetModel((uint8_t)model);

    uint8_t status = StartCommunication();
    if (status != ZV_OK) return fail("opening the adapter", status);
    if ((status = Chip_Touch()) != ZV_OK) return fail("touching the chip", status);
    if ((status = Chip_Download()) != ZV_OK) return fail("downloading", status);
    const unsigned count = Chip_GetNuvCount();
    printf("%u events (purpose %u)\n", count, Chip_GetPurpose());
    if (count > 0) {
        printEvent(1);
        printEvent(count);
    }
    CloseCommunication();
    return 0;
}
