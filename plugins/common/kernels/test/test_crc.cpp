/*
 * Checks the CRC-32 kernel first on nine fixed digits, then on seeded pseudo-random bytes against
 * zlib's crc32, each range taken whole and cut in two.
 */
#include <zlib.h>

#include <vector>

#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;

// The portable unit's CRC-32 equals zlib's over short and long buffers at every alignment, in one
// call or in pieces passing the running value on.
TEST(Kernels_Crc32, equalsZlibInPiecesAndAtOddOffsets) {
    Handle h;
    // Must cover the furthest read below: offset 7 plus length 299990 ends at 299997.
    std::vector<uint8_t> data(300000);
    cv::RNG rng(1);
    for (auto& b : data) b = static_cast<uint8_t>(rng.next());
    const uint8_t check[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint32_t crc = 0;
    ASSERT_EQ(ZVIVS_ALG_Utils_CRC32_u64(h.h, check, 9, &crc), 0);
    EXPECT_EQ(crc, 0xCBF43926u);
    // The kernel reads this value as well as writing it, so it starts at 0 and passes untouched
    // from one piece to the next.
    uint32_t pieces = 0;
    ZVIVS_ALG_Utils_CRC32_u64(h.h, check, 4, &pieces);
    ZVIVS_ALG_Utils_CRC32_u64(h.h, check + 4, 5, &pieces);
    EXPECT_EQ(pieces, crc);
    for (size_t offset : {0u, 1u, 3u, 7u})
        for (size_t len : {1u, 63u, 64u, 65u, 100u, 4095u, 32768u, 131079u, 299990u}) {
            const uLong ref = crc32(0, data.data() + offset, static_cast<uInt>(len));
            uint32_t ours = 0;
            ASSERT_EQ(ZVIVS_ALG_Utils_CRC32_u64(h.h, data.data() + offset, len, &ours), 0);
            EXPECT_EQ(ours, ref) << offset << " " << len;
            uint32_t split = 0;
            const size_t cut = len / 3;
            // A length of 1 gives a cut of 0, so the second call alone covers the range; 100
            // splits into 33 and 67.
            if (cut) ZVIVS_ALG_Utils_CRC32_u64(h.h, data.data() + offset, cut, &split);
            ZVIVS_ALG_Utils_CRC32_u64(h.h, data.data() + offset + cut, len - cut, &split);
            EXPECT_EQ(split, ref) << offset << " " << len << " in two pieces";
        }
}
