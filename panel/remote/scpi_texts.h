// The texts SCPI answers in: the errors' standard texts and the error
// queue's entries, numbers, strings, and the event status bits an error
// sets. Numbers never follow the locale.
#pragma once

#include "scpi_instrument.h"

#include <string>
#include <string_view>

namespace rva::remote {

// The standard text of an SCPI error code ("Data out of range" for -222);
// for a code without one of its own, the text of its class ("Execution
// error" for -2xx, "Device-specific error" for a positive code).
std::string_view scpiErrorText(int code);

// An error as :SYSTem:ERRor? answers it: -222,"Data out of range" or, with
// a detail, -240,"Hardware error;the analyzer does not answer"; 0,"No error"
// for code 0. Quotes in the detail are doubled.
std::string scpiErrorEntry(const ScpiError& error);

// A detail fit for the error queue: control characters (a client's bytes
// may hold any) become "?", and a long detail is cut so that the entry
// stays within the 255 characters an error string may have.
std::string scpiQueuedDetail(std::string_view detail);

// The bits of the standard event status register.
inline constexpr unsigned kEsrOperationComplete = 1u << 0;
inline constexpr unsigned kEsrQueryError = 1u << 2;
inline constexpr unsigned kEsrDeviceError = 1u << 3;
inline constexpr unsigned kEsrExecutionError = 1u << 4;
inline constexpr unsigned kEsrCommandError = 1u << 5;
// The bit an error of `code` sets: -1xx command, -2xx execution (the
// hardware error -240 and the stale data -230 among them, as IEEE 488.2
// classes them), -3xx and positive codes device-dependent, -4xx query.
unsigned scpiEventStatusBit(int code);

// A number in the shortest decimal that reads back to the same double:
// "88000000", "433920000", "-62.578125", "0.001"; very large or small
// magnitudes in exponent form ("1.5E+20", "2.5E-07"). Not-a-number is
// 9.91E+37 and the infinities +-9.9E+37, as SCPI has them; -0 is "0".
std::string formatScpiNumber(double value);
std::string formatScpiInteger(long long value);
// String response data: the text in double quotes, quotes in it doubled.
std::string quoteScpiString(std::string_view text);

}  // namespace rva::remote
