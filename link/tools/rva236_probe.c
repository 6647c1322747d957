/* rva236-probe: asks the analyzer on a port for its serial number and one
 * sweep, and prints the settings the sweep reports. Written in plain C
 * against the public header, as any user of the library would. */
#include "rva236.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* const kSpans[16] = {
    "0HZ/DIV",    "2KHZ/DIV", "5KHZ/DIV", "10KHZ/DIV", "20KHZ/DIV", "50KHZ/DIV", "100KHZ/DIV", "200KHZ/DIV",
    "500KHZ/DIV", "1MHZ/DIV", "2MHZ/DIV", "5MHZ/DIV",  "10MHZ/DIV", "20MHZ/DIV", "50MHZ/DIV",  "100MHZ/DIV",
};
static const int kRefLevels[6] = {-30, -20, -10, 0, 10, 20};

int main(int argc, char** argv) {
    int port = argc > 1 ? atoi(argv[1]) : 1;
    if (CHANGECOMPORT(port) != 1) {
        fprintf(stderr, "rva236-probe: port %d cannot be opened (see RVA236_COM%d)\n", port, port);
        return 1;
    }
    int32_t serial = GETSERIALNUM();
    if (serial == 999999) {
        fprintf(stderr, "rva236-probe: no answer from the analyzer on port %d\n", port);
        return 1;
    }
    printf("serial number: %05d\n", (int)serial);

    RvaByteArray* trace = NULL;
    int32_t ok = GETANALYZERTRACEDATA(&trace);
    if (!ok || trace == NULL) {
        fprintf(stderr, "rva236-probe: the sweep failed its checksum\n");
        free(trace);
        return 1;
    }
    char freq[7] = {0}, rbw[8] = {0};
    memcpy(freq, trace->data + 1, 6);
    memcpy(rbw, trace->data + 9, 7);
    int span = trace->data[7], ref = trace->data[8];
    int lowest = 1023, highest = 0;
    for (int i = 0; i < 499; ++i) {
        int level = trace->data[16 + 2 * i] | (trace->data[17 + 2 * i] << 8);
        if (level < lowest) lowest = level;
        if (level > highest) highest = level;
    }
    printf("centre: %s kHz\nspan: %s\nreference level: %d dBm\nRBW: %s\n", freq, span < 16 ? kSpans[span] : "?",
           ref < 6 ? kRefLevels[ref] : 0, rbw);
    printf("points: 499 shown, levels %d..%d of 1023\n", lowest, highest);
    free(trace);
    return 0;
}
