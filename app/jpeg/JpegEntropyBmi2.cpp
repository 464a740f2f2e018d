// The sequential Huffman MCU decoder compiled for BMI1/2 and LZCNT (shifts without the count
// register), chosen at run time.
#include "app/jpeg/JpegHuffBlock.h"

#if defined(__x86_64__) && defined(__BMI2__)
namespace JpegDec {

void decodeMcuHuffBmi2(BitReader& br, int blocksInMcu, const HuffBlockTables* tables,
                       int16_t (*blocks)[64], int* coded) {
    decodeMcuHuffIn(br, blocksInMcu, tables, blocks, coded);
}

}  // namespace JpegDec
#endif
