// The sequential Huffman block decoder compiled for BMI1/2 and LZCNT (shifts without the count
// register), chosen at run time.
#include "app/jpeg/JpegHuffBlock.h"

#if defined(__x86_64__) && defined(__BMI2__)
namespace JpegDec {

int decodeBlockHuffBmi2(MJpegDecodeContext* s, BitReader& br, int sc, int16_t* coef) {
    return decodeBlockHuffIn(s, br, sc, coef);
}

}  // namespace JpegDec
#endif
