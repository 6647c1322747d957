// The entry points of librva236.so that the program calls, listed once.
// The list generates the binding's members (library_binding.h), their
// resolution by name and their calls (library_binding.cpp), and the test
// stand-in for the library; rva236.h states what each sends and returns.
//
// RVA236_ENTRY_POINTS(X) expands X(name, parameters, arguments, failure)
// for each function in the library's order:
//   name        the exported name, upper case
//   parameters  the parenthesised parameter list, all std::int32_t but
//               GETANALYZERTRACEDATA's array
//   arguments   the same names, parenthesised, to pass them on
//   failure     what the binding returns while the function is not
//               available: the library's own failure value (0, and
//               999999 for GETSERIALNUM, the serial number of no answer)
//
// GETANALYZERTRACEDATA replaces *array with a new malloc'd array (free()
// releases it) after releasing the one it held.
#pragma once

#include <cstdint>

struct RvaByteArray;  // the library's trace byte array (rva236.h)

#define RVA236_ENTRY_POINTS(X)                                   \
    X(CHANGECOMPORT, (std::int32_t port), (port), 0)             \
    X(MARKERTOPEAK, (), (), 0)                                   \
    X(MARKERTOCENTER, (), (), 0)                                 \
    X(STARTTG, (), (), 0)                                        \
    X(EXITTG, (), (), 0)                                         \
    X(NORMALIZETG, (), (), 0)                                    \
    X(TGONOFF, (std::int32_t on), (on), 0)                       \
    X(EXTREF, (std::int32_t on), (on), 0)                        \
    X(ECHOOFF, (), (), 0)                                        \
    X(ECHOON, (), (), 0)                                         \
    X(TGLEVEL, (std::int32_t levelDbm), (levelDbm), 0)           \
    X(TGOFFSET, (std::int32_t offsetKHz), (offsetKHz), 0)        \
    X(GETMARKERLEVEL, (std::int32_t marker), (marker), 0)        \
    X(SWVERSION, (), (), 0)                                      \
    X(FPGAVERSION, (), (), 0)                                    \
    X(SETSPAN, (std::int32_t spanCode), (spanCode), 0)           \
    X(SETRBW, (std::int32_t rbwCode), (rbwCode), 0)              \
    X(SETREFLVL, (std::int32_t refLevelCode), (refLevelCode), 0) \
    X(SETFREQ, (std::int32_t centerKHz), (centerKHz), 0)         \
    X(GETSERIALNUM, (), (), 999999)                              \
    X(GETANALYZERTRACEDATA, (RvaByteArray * *array), (array), 0) \
    X(STARTSTREAMING, (), (), 0)                                 \
    X(STOPSTREAMING, (), (), 0)
