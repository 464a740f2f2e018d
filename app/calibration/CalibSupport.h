// Small pieces every part of the calibration libraries shares: the text outputs, a private
// pseudo-random generator, and checked conversions of computed values to integers.
#pragma once

#include <stdint.h>
#include <stdlib.h>

namespace Calib {

// Progress and result texts of the libraries, printed on the standard output.
void CalibPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The calibration mathematics reports its failures through this hook. By default the texts are
// discarded; a test or a debugging build routes them somewhere for the calling thread only.
using DiagnosticHook = void (*)(void* user, const char* text);
void CalibSetDiagnosticHook(DiagnosticHook hook, void* user);
void CalibDiagnostic(const char* text);

// The sequence of the C library's srand(seed)/rand(), on a state of its own: seeding it changes
// nothing for other users of rand(), and two threads never share it.
class CalibRandom {
public:
    explicit CalibRandom(unsigned seed);
    CalibRandom(const CalibRandom&) = delete;
    CalibRandom& operator=(const CalibRandom&) = delete;
    int next();

private:
    alignas(8) char m_state[128];  // the size that selects the C library's default generator
    struct random_data m_data;
};

// Truncation toward zero of a computed value: NaN gives 0 and values beyond the int32 range
// saturate, so no conversion is ever undefined.
int32_t TruncToInt32(double v);
int16_t TruncToInt16(double v);

}  // namespace Calib
