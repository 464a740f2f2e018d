// The block coder's fast forms compiled for BMI1/2 and LZCNT (shifts without the count register, a
// one-instruction bit count), chosen at run time. Only the fast forms' internal copies are compiled
// here; the encoder's header brings declarations and plain data, no function of its own.
#include "app/jpeg/JpegBlockCoder.h"

#if defined(__x86_64__) && defined(__BMI2__)
namespace JpegEnc {

void codeNaturalBmi2(BitWriter& bw, const int16_t* q, int dcDiff, uint64_t mask, const HuffCode* dc,
                     const HuffCode* ac) {
    codeBlockFast(
        bw, dcDiff, mask, [q](int k) { return q[kZigzag[k]]; }, dc, ac);
}

void codeMcuNaturalBmi2(BitWriter& bw, int blocks, const int16_t (*q)[64], const int* dcDiff,
                        const HuffCode* const* dc, const HuffCode* const* ac) {
    codeMcuNaturalFast(bw, blocks, q, dcDiff, dc, ac);
}

}  // namespace JpegEnc
#endif
