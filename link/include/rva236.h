/*
 * rva236.h - the RVA-236 analyzer link library (librva236.so).
 *
 * The library owns one serial line to the analyzer and speaks its byte
 * protocol. Every function blocks until its last read has ended and must not
 * be called concurrently: calls into the library must not overlap.
 * Functions never print, never throw and never abort; they return 1 for
 * success and 0 for failure unless stated otherwise.
 *
 * Port numbers 1..4 map to devices: the environment variable RVA236_COM<n>,
 * when set and not empty, names the device of port n; otherwise
 * /dev/ttyUSB<n-1> when it exists, else /dev/ttyS<n-1>. Loading the library
 * opens port 1 (ignoring every failure); unloading it closes the port.
 * While it holds a port the library keeps it for exclusive use (TIOCEXCL and
 * an exclusive flock on the device).
 *
 * Usable from C, C++ and Python's ctypes (every argument and result is a
 * 32-bit signed integer, except the trace array below).
 */
#ifndef RVA236_H
#define RVA236_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A byte array handed over by GETANALYZERTRACEDATA. The header and the
 * bytes are one malloc block: free() releases the whole array. */
typedef struct RvaByteArray {
    int32_t lowerBound; /* index of data[0]; always 0 */
    int32_t count;      /* number of bytes; always 1020 */
    uint8_t* data;      /* points into the same block, just after the header */
} RvaByteArray;

/* Serial channel. Closes the current port, then opens port 1..4 with raw
 * 8N1 at 57600 baud, no flow control. 1 when the port is open and fully
 * configured; 0 otherwise (a bad number or a failed open leaves no port open;
 * a device that refuses the line settings stays open but unconfigured). */
int32_t CHANGECOMPORT(int32_t port);
int32_t ChangeComPort(int32_t port);

/* Text commands: each byte is sent and its echo read (an echo that does not
 * come costs 110 ms and does not stop the command). Result 1. */
int32_t MARKERTOPEAK(void);   /* "MKR:PKSR\n\r" */
int32_t MARKERTOCENTER(void); /* "MKR:M2C\n\r" */
int32_t STARTTG(void);        /* "GEN:DISP\n\r" */
int32_t EXITTG(void);         /* "GEN:EXIT\n\r" */
int32_t NORMALIZETG(void);    /* "GEN:NRM\n\r" */
int32_t TGONOFF(int32_t on);  /* 1: "GEN:MDE ON\n\r", else "GEN:MDE OFF\n\r" */
int32_t EXTREF(int32_t on);   /* 1: "REF ON\n\r", else "REF OFF\n\r" */
int32_t ECHOOFF(void);        /* "ECHO OFF\n\r" */
int32_t ECHOON(void);         /* "ECHO ON\n\r" */

/* "GEN:LEV -NN\n\r" with NN the magnitude of levelDbm (the sign is always
 * "-"). A magnitude of 60 or more sends nothing and returns 0. */
int32_t TGLEVEL(int32_t levelDbm);
/* "GEN:OFF sNN\n\r" with the sign of offsetKHz ("+" for 0). A magnitude of
 * 100 or more sends nothing and returns 0. */
int32_t TGOFFSET(int32_t offsetKHz);

/* Short-reply queries; 0 when the reply is missing. */
int32_t GETMARKERLEVEL(int32_t marker); /* "MKR:LEV 0\r" for 1, else "MKR:LEV 1\r"; -32768..32767 */
int32_t SWVERSION(void);                /* "OPT:VER\r" */
int32_t FPGAVERSION(void);              /* "OPT:FPGA\r" */

/* "U" setting commands, nine bytes each: code byte = (code + 1) mod 256.
 * SETSPAN does not purge and returns 1; the others return whether the purge
 * of the driver queues worked (0 only when no port is open). */
int32_t SETSPAN(int32_t spanCode);
int32_t SetSpan(int32_t spanCode);
int32_t SETRBW(int32_t rbwCode);
int32_t SetRBW(int32_t rbwCode);
int32_t SETREFLVL(int32_t refLevelCode);
int32_t SetReflvl(int32_t refLevelCode);
/* "UF" + the decimal text of centerKHz zero-padded (or cut) to 7 characters. */
int32_t SETFREQ(int32_t centerKHz);
int32_t SetFreq(int32_t centerKHz);

/* Sends 0x6A and reads five digits; 999999 when fewer than five bytes came. */
int32_t GETSERIALNUM(void);
int32_t GetSerialNum(void);

/* Fetches one sweep: sends 0xA5 and reads the 1018-byte frame. Stores a new
 * array (lowerBound 0, count 1020, bytes 0..1015 of the frame, 1016..1019
 * zero) in *array, after releasing the array *array held before (when not
 * null). 1 when the frame (or, after one re-request, the second frame) passed
 * its checksum; 0 otherwise, with the first reply in the array. A line that
 * stays silent hands back what the receive buffer last held. array == NULL
 * returns 0 without talking to the analyzer. */
int32_t GETANALYZERTRACEDATA(RvaByteArray** array);

/* Streaming handshakes: 0xAA 0x55 out, 0x55 0xAA expected within 3 s. */
int32_t STARTSTREAMING(void);
/* 0xAA out; 1 (and 0x55 out) when anything came back within about 1 s. */
int32_t STOPSTREAMING(void);

#ifdef __cplusplus
}
#endif

#endif /* RVA236_H */
