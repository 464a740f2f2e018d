/*
 * Checks the translation between picture records (zvivs_pic_t) and images or matrices in both
 * directions. The Wrap tests lay a record over memory the test owns, turn it into an image and
 * compare the size, step, type and address of the planes; they then re-bind the image to another
 * record. The Describe tests go from an image, or a region of it, back to a record, and the Batch
 * tests pick one picture out of 4-D and 5-D matrices. Plane addresses are compared with
 * hand-computed byte offsets, so a wrong layout shows up even when the call returns 0. Refusals
 * are checked by return code and, in most cases, by the text of the failed condition in the
 * captured log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Builds a two-plane record over the caller's memory, with the chroma rows directly after h rows
// of stride bytes. Everything not set here is zero, so addr3 and the whole of buffer_addr2 are
// empty, and a chroma of 0 means that no chroma stride is given. Tests for other layouts start
// from this record and overwrite color_space and the addresses.
zvivs_pic_t nv12(uint8_t* mem, int w, int h, int stride, int chroma) {
    zvivs_pic_t pic;
    std::memset(&pic, 0, sizeof pic);
    pic.image_info.width = w;
    pic.image_info.height = h;
    pic.image_info.stride = stride;
    pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
    pic.image_info.uv_stride = chroma;
    pic.buffer_addr1.addr1 = mem;
    // The cast makes the product a size_t before it is added, so a large stride times height is
    // not computed in int.
    pic.buffer_addr1.addr2 = mem + static_cast<size_t>(stride) * h;
    return pic;
}

}  // namespace

// Wraps one frame, then moves the same image to a second frame. The handles y and uv are fetched
// once and used again after the re-bind, so the test also requires that the plane objects survive
// it.
TEST(ImagePicture_Wrap, nv12FrameBecomesAnImageWithoutCopying) {
    std::vector<uint8_t> frame(1920 * 1080 * 3 / 2, 0x10);
    zvivs_pic_t pic = nv12(frame.data(), 1920, 1080, 1920, 0);
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), 0);
    ASSERT_EQ(ZVOP_Image_MatrixNumber(img), 2);
    zvop_matrix_t y = ZVOP_Image_GetMatrix(img, 0), uv = ZVOP_Image_GetMatrix(img, 1);
    EXPECT_EQ(ZVOP_Matrix_Rows(y), 1080);
    EXPECT_EQ(ZVOP_Matrix_Cols(y), 1920);
    // Chroma has half the rows and half the columns, but each element is a two-byte pair: 960 * 2
    // = 1920 bytes, which is why its step equals the luma stride.
    EXPECT_EQ(ZVOP_Matrix_Rows(uv), 540);
    EXPECT_EQ(ZVOP_Matrix_Cols(uv), 960);
    EXPECT_EQ(ZVOP_Matrix_Type(uv), static_cast<int>(ZVOP_MATRIX_MAKETYPE(0, 2)));
    EXPECT_EQ(ZVOP_Matrix_Step(uv), 1920);
    EXPECT_EQ(ZVOP_Image_ColorSpace(img), ZVOP_IVS_COLORSPACE_YUV420SP);
    ZVOP_Matrix_Read(y);
    EXPECT_EQ(ZVOP_Matrix_Ptr(y, 0, 0), frame.data()) << "the plane lies on the frame";
    EXPECT_EQ(ZVOP_Matrix_Ptr(uv, 0, 0), frame.data() + 1920 * 1080);

    // The next frame re-binds the same image and planes.
    std::vector<uint8_t> next(frame.size(), 0x20);
    // A chroma stride of 960 could not hold a row of 960 two-byte pairs. The step is still
    // expected to be 1920, as with the 0 of the first frame.
    zvivs_pic_t pic2 = nv12(next.data(), 1920, 1080, 1920, 960);
    // SmartCreate receives a handle that already holds an image; the checks below require it to
    // keep that image rather than replace it.
    zvop_image_t same = img;
    ASSERT_EQ(ZVOP_Image_SmartCreate_FromZVivsPicImg(&same, &pic2, 0x20), 0);
    EXPECT_EQ(same, img);
    EXPECT_EQ(ZVOP_Matrix_Ptr(y, 0, 0), next.data());
    EXPECT_EQ(ZVOP_Matrix_Step(uv), 1920) << "half the stride is taken as the stride";
    // The image goes first and the frame is read afterwards, so the check would notice a destroy
    // that touched the wrapped memory.
    ZVOP_Image_Destroy(img);
    EXPECT_EQ(next[0], 0x20) << "the frame memory stays the caller's";
}

// Three separate planes with no chroma stride in the record. Luma takes 64 * 16 = 1024 bytes and
// each chroma plane 32 * 8 = 256, so the third plane starts at 1024 * 5 / 4 = 1280.
TEST(ImagePicture_Wrap, i420FrameGivesThreePlanes) {
    std::vector<uint8_t> frame(64 * 16 * 3 / 2, 0);
    zvivs_pic_t pic;
    std::memset(&pic, 0, sizeof pic);
    pic.image_info.width = 64;
    pic.image_info.height = 16;
    pic.image_info.stride = 64;
    pic.image_info.color_space = ZVIVS_COLORSPACE_I420;
    pic.buffer_addr1.addr1 = frame.data();
    pic.buffer_addr1.addr2 = frame.data() + 64 * 16;
    pic.buffer_addr1.addr3 = frame.data() + 64 * 16 * 5 / 4;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), 0);
    ASSERT_EQ(ZVOP_Image_MatrixNumber(img), 3);
    for (int i = 1; i < 3; ++i) {
        zvop_matrix_t c = ZVOP_Image_GetMatrix(img, i);
        EXPECT_EQ(ZVOP_Matrix_Rows(c), 8) << i;
        EXPECT_EQ(ZVOP_Matrix_Cols(c), 32) << i;
        EXPECT_EQ(ZVOP_Matrix_Step(c), 32) << "half the stride without a chroma stride";
    }
    ZVOP_Matrix_Read(ZVOP_Image_GetMatrix(img, 2));
    EXPECT_EQ(ZVOP_Matrix_Ptr(ZVOP_Image_GetMatrix(img, 2), 0, 0), frame.data() + 64 * 16 * 5 / 4);
    EXPECT_EQ(ZVOP_Image_ColorSpace(img), ZVOP_IVS_COLORSPACE_YUV420);
    ZVOP_Image_Destroy(img);
}

// Runs a table of record codes through create, describe and re-bind, then uses one more image to
// check what a re-bind replaces.
TEST(ImagePicture_Wrap, everyCodeGivesThePlanesOfItsLayout) {
    // A 16 x 8 picture with stride 32 and chroma stride 24 (12 for the half-width codes) on one
    // block; each plane lies on the address of its own number, and a re-bind to the same code
    // gives the same planes.
    struct Plane {
        // The step is in bytes and the columns are in elements, so 16 columns of a three-channel
        // type need a step of at least 48.
        int rows, cols, step;
        uint32_t type;
    };
    // One record code with its expected planes. The chroma stride goes into the record as it
    // stands, and the stride comes from the step of the first plane.
    struct Case {
        int code;
        int chroma;
        // The type of the image as a whole, which can differ from that of its planes: code 13 has
        // a 16-bit plane but an image type of 0, while 25 and 26 report the 16-bit type for both.
        uint32_t imageType;
        std::vector<Plane> planes;
        int channel;  // as a record describes the image again (0: not described here)
    };
    const uint32_t u8c2 = ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2);
    // Codes 0 and 1 appear twice: a given chroma stride of 12 is used as it is, and 0 falls back
    // to half the stride, 32 / 2 = 16. Code 12 keeps a chroma step of 24 although its 8 pairs fill
    // only 16 bytes.
    const std::vector<Case> cases = {
        {0, 12, 0, {{8, 16, 32, 0}, {4, 8, 12, 0}, {4, 8, 12, 0}}, 3},
        {0, 0, 0, {{8, 16, 32, 0}, {4, 8, 16, 0}, {4, 8, 16, 0}}, 3},
        {1, 12, 0, {{8, 16, 32, 0}, {8, 8, 12, 0}, {8, 8, 12, 0}}, 3},
        {1, 0, 0, {{8, 16, 32, 0}, {8, 8, 16, 0}, {8, 8, 16, 0}}, 3},
        {2, 0, 0, {{8, 16, 32, u8c2}}, 2},
        {4, 0, 0, {{8, 16, 32, 0}}, 1},
        {6, 0, 0, {{8, 16, 32, 0}, {8, 16, 32, 0}}, 2},
        {7, 0, 0, {{8, 16, 32, 0}, {8, 16, 32, 0}, {8, 16, 32, 0}}, 3},
        {8, 0, 0, {{8, 16, 48, ZVOP_MATRIX_8UC3}}, 3},
        {12, 24, 0, {{8, 16, 32, 0}, {4, 8, 24, u8c2}}, 3},
        {13, 0, 0, {{8, 16, 32, ZVOP_MATRIX_16U}}, 0},
        {14, 0, 0, {{8, 16, 64, ZVOP_MATRIX_8UC4}}, 4},
        {25, 0, ZVOP_MATRIX_16U, {{8, 16, 32, ZVOP_MATRIX_16U}}, 1},
        {26, 0, ZVOP_MATRIX_16U, {{8, 16, 32, ZVOP_MATRIX_16U}, {8, 16, 32, ZVOP_MATRIX_16U}}, 2},
    };
    // Three slots of 512 bytes. The largest plane in the table is 64 * 8 = 512 bytes, so planes
    // placed at 0, 512 and 1024 never overlap.
    std::vector<uint8_t> mem(3 * 64 * 8);
    for (const Case& c : cases) {
        zvivs_pic_t pic = nv12(mem.data(), 16, 8, c.planes[0].step, c.chroma);
        pic.image_info.color_space = c.code;
        // Replaces the address computed by nv12(), which depends on the stride, with a fixed slot,
        // so that the expected addresses are the same for each code.
        pic.buffer_addr1.addr2 = mem.data() + 512;
        pic.buffer_addr1.addr3 = mem.data() + 1024;
        uint8_t* addr[3] = {mem.data(), mem.data() + 512, mem.data() + 1024};
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x25), 0) << c.code;
        // The first pass checks the freshly created image and ends with a re-bind to the same
        // record; the second repeats the same checks on the result.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(ZVOP_Image_MatrixNumber(img), static_cast<int>(c.planes.size())) << c.code;
            EXPECT_EQ(ZVOP_Image_Type(img), static_cast<int>(c.imageType)) << c.code;
            EXPECT_EQ(ZVOP_Image_Width(img), 16);
            for (size_t i = 0; i < c.planes.size(); ++i) {
                zvop_matrix_t m = ZVOP_Image_GetMatrix(img, static_cast<int>(i));
                const Plane& want = c.planes[i];
                EXPECT_EQ(ZVOP_Matrix_Rows(m), want.rows) << c.code << " plane " << i;
                EXPECT_EQ(ZVOP_Matrix_Cols(m), want.cols) << c.code << " plane " << i;
                EXPECT_EQ(ZVOP_Matrix_Step(m), want.step) << c.code << " plane " << i;
                EXPECT_EQ(ZVOP_Matrix_Type(m), static_cast<int>(want.type))
                    << c.code << " plane " << i;
                EXPECT_EQ(ZVOP_Matrix_Ptr(m, 0, 0), static_cast<void*>(addr[i]))
                    << c.code << " plane " << i;
            }
            zvivs_pic_t again;
            // Describing the image must give back the code and stride it was made from. A channel
            // of 0 marks the code for which this is not tried.
            if (c.channel) {
                ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg_Local(img, &again, 0x01, 0), 0)
                    << c.code;
                EXPECT_EQ(again.image_info.channel, c.channel) << c.code;
                EXPECT_EQ(again.image_info.color_space, c.code);
                EXPECT_EQ(again.image_info.stride, c.planes[0].step) << c.code;
                EXPECT_EQ(again.buffer_addr1.addr1, static_cast<void*>(addr[0])) << c.code;
            }
            if (pass == 0) {
                ASSERT_EQ(ZVOP_Image_ReCreate_FromZVivsPicImg(img, &pic), 0) << c.code;
            }
        }
        ZVOP_Image_Destroy(img);
    }

    // A re-bind takes the next picture's size, code and type, and the whole of it as region.
    zvivs_pic_t grey = nv12(mem.data(), 16, 8, 32, 0);
    // Grey and code 25 both have a single plane. That matters because a re-bind to a different
    // number of planes is refused, as refusesBadPictures shows.
    grey.image_info.color_space = 3;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &grey, 0x25), 0);
    // Sets a region smaller than the picture, so that a region left over from before the re-bind
    // would be visible below.
    int32_t part[4] = {2, 2, 5, 5};
    ASSERT_EQ(ZVOP_Image_SetROI(img, part), 0);
    // Eight 16-bit columns take exactly the 16 bytes of the stride.
    zvivs_pic_t deep = nv12(mem.data(), 8, 4, 16, 0);
    deep.image_info.color_space = 25;
    ASSERT_EQ(ZVOP_Image_ReCreate_FromZVivsPicImg(img, &deep), 0);
    EXPECT_EQ(ZVOP_Image_Type(img), static_cast<int>(ZVOP_MATRIX_16U));
    EXPECT_EQ(ZVOP_Image_Width(img), 8);
    EXPECT_EQ(ZVOP_Image_Height(img), 4);
    EXPECT_EQ(ZVOP_Matrix_Type(ZVOP_Image_GetMatrix(img, 0)), static_cast<int>(ZVOP_MATRIX_16U));
    int32_t roi[4];
    ZVOP_Image_GetROI(img, roi);
    // Region corners are inclusive: the whole of an 8 x 4 picture is 0, 0 to 7, 3.
    EXPECT_EQ(std::vector<int32_t>(roi, roi + 4), (std::vector<int32_t>{0, 0, 7, 3}));
    ZVOP_Image_Destroy(img);
}

// Each record breaks one rule. A failed condition gives -2 and an unknown colour code gives -1,
// and the handle must still be null after all the failed creates.
TEST(ImagePicture_Wrap, refusesBadPictures) {
    LogCapture log;
    std::vector<uint8_t> mem(64);
    zvop_image_t img = nullptr;
    // One more than the greatest width allowed; the stride equals the width, so only the width is
    // at fault.
    zvivs_pic_t pic = nv12(mem.data(), 65537, 2, 65537, 0);
    EXPECT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), -2);
    EXPECT_TRUE(log.has(checkText("width > 0 && width <= 65536")));
    pic = nv12(mem.data(), 8, 2, 4, 0);
    EXPECT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), -2);
    EXPECT_TRUE(log.has(checkText("ivs_img->image_info.stride >= width")));
    pic = nv12(mem.data(), 4, 2, 4, 0);
    // buffer_addr2.addr1 is already zero from nv12(), so clearing this one leaves the record with
    // neither address. The condition in the log asks for at least one of the two.
    pic.buffer_addr1.addr1 = nullptr;
    EXPECT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), -2);
    EXPECT_TRUE(log.has(
        checkText("ivs_img->buffer_addr1.addr1 != NULL || ivs_img->buffer_addr2.addr1 != NULL")));
    pic = nv12(mem.data(), 4, 2, 4, 0);
    pic.image_info.color_space = 24;
    EXPECT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), -1);
    EXPECT_TRUE(log.has("unknown color_space = 24"));
    EXPECT_EQ(img, nullptr);

    // Re-binding to a picture of another plane count is refused.
    pic = nv12(mem.data(), 4, 2, 4, 0);
    // This image has two planes. Grey needs one and I420 needs three, so both re-binds below fail
    // on the plane count, while the unknown code 180 in between gives -1 as it does on create.
    ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), 0);
    zvivs_pic_t grey = pic;
    grey.image_info.color_space = 3;
    EXPECT_EQ(ZVOP_Image_ReCreate_FromZVivsPicImg(img, &grey), -2);
    EXPECT_TRUE(log.has(checkText("num_matrix == 1")));
    grey.image_info.color_space = 180;
    EXPECT_EQ(ZVOP_Image_ReCreate_FromZVivsPicImg(img, &grey), -1);
    zvivs_pic_t i420 = pic;
    i420.image_info.color_space = ZVIVS_COLORSPACE_I420;
    EXPECT_EQ(ZVOP_Image_ReCreate_FromZVivsPicImg(img, &i420), -2);
    EXPECT_TRUE(log.has(checkText("num_matrix == 3")));
    ZVOP_Image_Destroy(img);
}

// Covers I420 held in one matrix, then in three, where a region moves each plane, and finally the
// flag combinations that are refused.
TEST(ImagePicture_Describe, singlePlaneI420AndRegions) {
    zvop_image_t img = nullptr;
    // A plane count of 1 puts the whole picture into one matrix, so the record's second and third
    // addresses have to be computed: 1920 * 1080 = 2073600 and 5/4 of that, 2592000.
    ASSERT_EQ(ZVOP_Image_Create(&img, 1920, 1080, ZVOP_IVS_COLORSPACE_YUV420, 0, nullptr, 1, 0), 0);
    zvivs_pic_t pic;
    ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0x01, 0), 0);
    auto* base = static_cast<uint8_t*>(pic.buffer_addr1.addr1);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr2), base + 1080 * 1920);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr3), base + 1080 * 1920 * 5 / 4);
    EXPECT_EQ(pic.image_info.uv_stride, 960);
    EXPECT_EQ(pic.image_info.stride, 1920);
    EXPECT_EQ(pic.image_info.channel, 3);
    EXPECT_EQ(pic.buffer_addr2.addr1, 0u) << "physical addresses only when asked";
    ZVOP_Image_Destroy(img);

    // With a count of 0 the image picks the number of planes of the layout, here three, so the
    // chroma addresses come from matrices of their own.
    ASSERT_EQ(ZVOP_Image_Create(&img, 64, 32, ZVOP_IVS_COLORSPACE_YUV420, 0, nullptr, 0, 0), 0);
    // Flag 0x01 asks for the CPU addresses; 0x03 also fills the physical ones in buffer_addr2.
    ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0x03, 0), 0);
    // Keeps a copy, because the next call writes into the same record.
    zvivs_pic_t whole = pic;
    // Both corners belong to the region: 41 - 10 + 1 = 32 columns and 21 - 6 + 1 = 16 rows. Luma
    // moves by 6 * 64 + 10 = 394 bytes, and chroma, halved both ways, by 3 * 32 + 5 = 101.
    ZVOP_Rect_t rect = {{10, 6}, {41, 21}};
    ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg_Rect(img, &pic, 0x03, &rect), 0);
    EXPECT_EQ(pic.image_info.width, 32);
    EXPECT_EQ(pic.image_info.height, 16);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr1),
              static_cast<uint8_t*>(whole.buffer_addr1.addr1) + 6 * 64 + 10);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr2),
              static_cast<uint8_t*>(whole.buffer_addr1.addr2) + 3 * 32 + 5);
    EXPECT_EQ(pic.buffer_addr2.addr3, whole.buffer_addr2.addr3 + 3 * 32 + 5);

    LogCapture log;
    // 0x10 asks for views that already exist and cannot be joined with 0x01, which makes them. A
    // flag of 0 asks for nothing and is refused too.
    EXPECT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0x11, 0), -2);
    EXPECT_TRUE(log.has(checkText("(flag & flag_mask) == 0")));
    EXPECT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0, 0), -2);
    EXPECT_TRUE(log.has(checkText("(flag & flag_mask) != 0")));
    ZVOP_Image_Destroy(img);
}

// Requires the addresses of the later planes to be derived from the picture height, not from the
// height of the matrix, which also contains the chroma rows.
TEST(ImagePicture_Describe, theOtherPlanesFollowASinglePlane) {
    // One matrix holding a multi-plane layout: the planes after the first follow it, H rows of
    // stride S each, with the chroma stride of the layout.
    struct Case {
        int32_t cs;
        // H rows of luma plus the chroma: for H = 8 that is 12, 16 or 24 rows, depending on how
        // far the chroma is subsampled.
        int32_t rows;  // of the single plane
        int planes;
        // The values are rows times 4, and the check divides by 4 again. For the first case 10 * 4
        // * 16 / 4 = 160 bytes, the same as 8 * 16 * 5 / 4.
        size_t second, third;  // offsets in rows of S (third 0: no third plane)
        int uvStride;          // in halves of S
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420, 12, 3, 8 * 4, 10 * 4, 1},  // + H S, + H S 5/4
        {113, 16, 3, 8 * 4, 12 * 4, 1},                         // + H S, + H S 3/2
        {112, 24, 3, 8 * 4, 16 * 4, 2},                         // + H S, + 2 H S
        {ZVOP_IVS_COLORSPACE_YUV420SP, 12, 2, 8 * 4, 0, 2},     // + H S
    };
    const int W = 16, H = 8;
    for (const Case& c : cases) {
        zvop_matrix_t plane = nullptr;
        // A step of 0 leaves the step to the matrix; the stride check below expects rows without
        // padding, 16 bytes each.
        ASSERT_EQ(ZVOP_Matrix_Create(&plane, c.rows, W, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
                  0);
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&img, W, H, c.cs, 0, &plane, 1, 1), 0) << c.cs;
        zvivs_pic_t pic;
        ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0x01, 0), 0) << c.cs;
        auto* base = static_cast<uint8_t*>(pic.buffer_addr1.addr1);
        EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr2), base + c.second * W / 4) << c.cs;
        EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr3),
                  c.third ? base + c.third * W / 4 : nullptr)
            << c.cs;
        EXPECT_EQ(pic.image_info.stride, W) << c.cs;
        EXPECT_EQ(pic.image_info.uv_stride, c.uvStride * W / 2) << c.cs;
        EXPECT_EQ(pic.image_info.channel, 3) << c.cs;
        ZVOP_Image_Destroy(img);
    }
}

// Describes each image twice, whole and with a region set, and compares how far each plane address
// has moved.
TEST(ImagePicture_Describe, aRegionMovesEveryPlaneByItsOwnLayout) {
    // Each plane moves by the region's rows (all or half of them) times its own step, plus its
    // bytes per pixel times the left column (or a fraction of it for subsampled chroma).
    struct PlaneMove {
        // A plane moves by (top >> rowShift) * step + left * xNum / xDen bytes. Interleaved chroma
        // has 1/1: half as many columns, but two bytes for each.
        int rowShift, xNum, xDen;
    };
    struct Case {
        int32_t cs;
        int planes;
        PlaneMove move[3];
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420SP, 2, {{0, 1, 1}, {1, 1, 1}}},
        {ZVOP_IVS_COLORSPACE_BGR, 1, {{0, 3, 1}}},
        {ZVOP_IVS_COLORSPACE_RGBP, 3, {{0, 1, 1}, {0, 1, 1}, {0, 1, 1}}},
        {113, 3, {{0, 1, 1}, {0, 1, 2}, {0, 1, 2}}},
        {188, 3, {{0, 1, 1}, {1, 1, 1}, {0, 1, 1}}},
        {ZVOP_IVS_COLORSPACE_ARGB, 1, {{0, 4, 1}}},
    };
    // Left, top, right and bottom, with the last two inclusive, which gives 8 x 4. Left and top
    // are even, so halving them for chroma loses nothing.
    const int32_t rect[4] = {4, 2, 11, 5};
    for (const Case& c : cases) {
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, c.cs, 0, nullptr, 0, 0), 0) << c.cs;
        ASSERT_EQ(ZVOP_Image_MatrixNumber(img), c.planes) << c.cs;
        zvivs_pic_t whole, part;
        // The whole picture is described before the region is set, and with a last argument of 0;
        // the 1 in the later call is what applies the region.
        ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &whole, 0x01, 0), 0) << c.cs;
        ASSERT_EQ(ZVOP_Image_SetROI(img, rect), 0) << c.cs;
        ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &part, 0x01, 1), 0) << c.cs;
        EXPECT_EQ(part.image_info.width, 8) << c.cs;
        EXPECT_EQ(part.image_info.height, 4) << c.cs;
        void* const wholeAddr[3] = {whole.buffer_addr1.addr1, whole.buffer_addr1.addr2,
                                    whole.buffer_addr1.addr3};
        void* const partAddr[3] = {part.buffer_addr1.addr1, part.buffer_addr1.addr2,
                                   part.buffer_addr1.addr3};
        for (int i = 0; i < c.planes; ++i) {
            const PlaneMove& m = c.move[i];
            // The step is read from the matrix because the image chose it at creation. For plane 1
            // of layout 113 the move is 2 * step + 4 / 2.
            const int step = ZVOP_Matrix_Step(ZVOP_Image_GetMatrix(img, i));
            const ptrdiff_t moved = (rect[1] >> m.rowShift) * step + rect[0] * m.xNum / m.xDen;
            EXPECT_EQ(static_cast<uint8_t*>(partAddr[i]) - static_cast<uint8_t*>(wholeAddr[i]),
                      moved)
                << "colour space " << c.cs << " plane " << i;
        }
        ZVOP_Image_Destroy(img);
    }
}

// Builds images from planes with chosen steps and expects a refusal where one record could not
// describe them.
TEST(ImagePicture_Describe, planesOfOneRecordShareTheirChromaStep) {
    // A record has one chroma stride: the planes it describes with it must agree.
    struct Case {
        // This is the image's own colour space value, not the code of a record: 8 stands here for
        // two 16-bit planes, while a record with code 8 gives one three-channel plane.
        int32_t cs;
        int count;
        uint32_t type;
        int32_t rows[3], cols[3], steps[3];
        // The condition expected in the log, or null where the planes agree and the call must
        // succeed. In YUV420 only the two chroma steps are compared, whereas the planar RGB and
        // two-plane 16-bit cases also tie the first plane to the second.
        const char* text;
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420,
         3,
         ZVOP_MATRIX_8UC1,
         {8, 4, 4},
         {16, 8, 8},
         {16, 8, 16},
         "sync_image->sync_matrix(1)->step() == sync_image->sync_matrix(2)->step()"},
        {ZVOP_IVS_COLORSPACE_RGBP,
         3,
         ZVOP_MATRIX_8UC1,
         {8, 8, 8},
         {16, 16, 16},
         {32, 16, 16},
         "sync_image->sync_matrix(0)->step() == sync_image->sync_matrix(1)->step()"},
        {ZVOP_IVS_COLORSPACE_BGRP,
         3,
         ZVOP_MATRIX_8UC1,
         {8, 8, 8},
         {16, 16, 16},
         {16, 16, 32},
         "sync_image->sync_matrix(1)->step() == sync_image->sync_matrix(2)->step()"},
        {ZVOP_IVS_COLORSPACE_RGBP,
         3,
         ZVOP_MATRIX_8UC1,
         {8, 8, 8},
         {16, 16, 16},
         {32, 32, 32},
         nullptr},
        // Two 16-bit planes (interface value 8).
        {8,
         2,
         ZVOP_MATRIX_16UC1,
         {8, 8},
         {16, 16},
         {32, 48},
         "sync_image->sync_matrix(0)->step() == sync_image->sync_matrix(1)->step()"},
        {8, 2, ZVOP_MATRIX_16UC1, {8, 8}, {16, 16}, {32, 32}, nullptr},
    };
    for (const Case& c : cases) {
        zvop_matrix_t planes[3] = {};
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(ZVOP_Matrix_Create(&planes[i], c.rows[i], c.cols[i], c.steps[i], c.type,
                                         nullptr, nullptr, 4),
                      0);
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, c.cs, c.type, planes, c.count, 1), 0) << c.cs;
        LogCapture log;
        zvivs_pic_t pic;
        const int rc = ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0x01, 0);
        if (c.text) {
            EXPECT_EQ(rc, -2) << c.cs << " " << c.text;
            EXPECT_TRUE(log.has(checkText(c.text))) << c.text << log.text();
        } else {
            EXPECT_EQ(rc, 0) << c.cs << " " << log.text();
            EXPECT_EQ(pic.image_info.stride, 32);
            // Checks the last plane the layout has: the third address for three planes, the second
            // for two.
            EXPECT_NE(c.count == 3 ? pic.buffer_addr1.addr3 : pic.buffer_addr1.addr2, nullptr);
        }
        ZVOP_Image_Destroy(img);
    }
}

// Flag 0x10 reports views without making them. The call still succeeds and fills in the size when
// there are none, and the address stays null until ZVOP_Matrix_Read has given the matrix a CPU
// view.
TEST(ImagePicture_Describe, existingViewsOnlyAllocatesNothing) {
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 8, 8, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    zvivs_pic_t pic;
    ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0x10, 0), 0);
    EXPECT_EQ(pic.buffer_addr1.addr1, nullptr);
    EXPECT_EQ(pic.image_info.width, 8);
    EXPECT_EQ(ZVOP_Matrix_Has_Ptr(ZVOP_Image_GetMatrix(img, 0)), 0);
    ZVOP_Matrix_Read(ZVOP_Image_GetMatrix(img, 0));
    ASSERT_EQ(ZVOP_Image_Construct_ZvivsPicImg(img, &pic, 0x10, 0), 0);
    EXPECT_NE(pic.buffer_addr1.addr1, nullptr);
    EXPECT_EQ(pic.image_info.uv_stride, 0) << "a grey picture has no chroma rows";
    EXPECT_EQ(pic.image_info.channel, 1);
    // Whether a hardware view exists at this point is not assumed; the physical address must be
    // set exactly when the matrix reports one.
    EXPECT_EQ(pic.buffer_addr2.addr1 != 0,
              ZVOP_Matrix_Has_Ptr_HW(ZVOP_Image_GetMatrix(img, 0)) == 1)
        << "exactly the views that exist";
    ZVOP_Image_Destroy(img);
}

// Dimension 0 counts the pictures of a 4-D matrix, and dimensions 0 and 1 those of a 5-D one; the
// remaining three are planes, rows and columns.
TEST(ImagePicture_Batch, describesOnePictureOfABatch) {
    zvop_matrix_t yuv = nullptr, rgbp = nullptr, five = nullptr;
    const int32_t s4[4] = {2, 1, 12, 16}, p4[4] = {3, 3, 4, 8}, s5[5] = {2, 2, 3, 4, 8};
    ASSERT_EQ(ZVOP_Matrix_Create2(&yuv, 4, s4, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_Create2(&rgbp, 4, p4, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_Create2(&five, 5, s5, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    zvivs_pic_t pic;
    // Picture 1 starts after 12 * 16 = 192 bytes. The 12 rows hold 8 of luma and 4 of chroma, so
    // the height is 8 and the chroma planes lie at 192 + 128 and 192 + 160.
    ASSERT_EQ(
        ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(yuv, &pic, 0x01, 1, ZVOP_IVS_COLORSPACE_YUV420),
        0);
    auto* base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(yuv, nullptr));
    EXPECT_EQ(pic.image_info.height, 8);
    EXPECT_EQ(pic.image_info.width, 16);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr1), base + 12 * 16);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr2), base + 12 * 16 + 8 * 16);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr3), base + 12 * 16 + 8 * 16 * 5 / 4);
    EXPECT_EQ(pic.image_info.uv_stride, 8);
    // The record carries its own code, 0 for this layout, not the colour space value passed in.
    EXPECT_EQ(pic.image_info.color_space, 0);

    ASSERT_EQ(
        ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(rgbp, &pic, 0x01, 2, ZVOP_IVS_COLORSPACE_BGRP),
        0);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr2) -
                  static_cast<uint8_t*>(pic.buffer_addr1.addr1),
              32);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr3) -
                  static_cast<uint8_t*>(pic.buffer_addr1.addr1),
              2 * 32);
    EXPECT_EQ(pic.image_info.color_space, 18);

    // Indexes 1 and 1 select picture 1 * 2 + 1 = 3, and a picture takes 3 * 4 * 8 = 96 bytes, so
    // it starts at 288.
    ASSERT_EQ(
        ZVOP_Matrix_Construct_ZvivsPicImg_Index5d(five, &pic, 0x01, 1, 1, ZVOP_IVS_COLORSPACE_RGBP),
        0);
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr1),
              static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(five, nullptr)) + 3 * 96);

    LogCapture log;
    // The batch has two pictures, so index 2 is the first one out of range.
    EXPECT_EQ(
        ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(yuv, &pic, 0x01, 2, ZVOP_IVS_COLORSPACE_YUV420),
        -2);
    EXPECT_TRUE(log.has(checkText("index < number")));
    EXPECT_EQ(ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(rgbp, &pic, 0x01, 0, ZVOP_IVS_COLORSPACE_Y),
              -2);
    EXPECT_EQ(
        ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(yuv, &pic, 0x01, 0, ZVOP_IVS_COLORSPACE_RGB), -2)
        << "packed RGB needs three channels in the type or in dimension 1";
    EXPECT_TRUE(
        log.has(checkText("(channel == 1 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 3) || "
                          "(channel == 3 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 1)")));
    // The same kind of packed request passes here, because dimension 1 is 3 and the type has one
    // channel.
    EXPECT_EQ(
        ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(rgbp, &pic, 0x01, 0, ZVOP_IVS_COLORSPACE_BGR), 0);
    // The second index has its own limit: dimension 1 of this matrix is 2, so 2 is refused.
    EXPECT_EQ(
        ZVOP_Matrix_Construct_ZvivsPicImg_Index5d(five, &pic, 0x01, 0, 2, ZVOP_IVS_COLORSPACE_RGBP),
        -2);
    for (zvop_matrix_t m : {yuv, rgbp, five}) ZVOP_Matrix_Destroy(m);
}

// Here the planes of a picture come from separate batch matrices, and the one index selects the
// same picture in each of them.
TEST(ImagePicture_Batch, eachMatrixOfABatchGivesItsOwnPlane) {
    const int32_t sy[4] = {2, 1, 8, 16}, sc[4] = {2, 1, 4, 8};
    zvop_matrix_t mats[3] = {};
    ASSERT_EQ(ZVOP_Matrix_Create2(&mats[0], 4, sy, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
              0);
    for (int i = 1; i < 3; ++i)
        ASSERT_EQ(
            ZVOP_Matrix_Create2(&mats[i], 4, sc, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
            0);
    zvivs_pic_t pic;
    ASSERT_EQ(ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(mats, 3, &pic, 0x01, 1,
                                                             ZVOP_IVS_COLORSPACE_YUV420),
              0)
        << "the CPU views are made on request";
    // Position of the first element of picture 1, the index used in the call above.
    const int32_t at[4] = {1, 0, 0, 0};
    EXPECT_EQ(pic.buffer_addr1.addr1, ZVOP_Matrix_Ptr2(mats[0], at));
    EXPECT_EQ(pic.buffer_addr1.addr2, ZVOP_Matrix_Ptr2(mats[1], at));
    EXPECT_EQ(pic.buffer_addr1.addr3, ZVOP_Matrix_Ptr2(mats[2], at));
    EXPECT_EQ(pic.image_info.height, 8);

    // With the existing views only, every matrix must already have the view of the first.
    zvop_matrix_t fresh = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create2(&fresh, 4, sc, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
              0);
    // The first two matrices got their CPU views from the call with 0x01 above, while fresh has
    // none. The failure must therefore come from the third entry, and without giving it a view.
    zvop_matrix_t mixed[3] = {mats[0], mats[1], fresh};
    LogCapture log;
    EXPECT_EQ(ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(mixed, 3, &pic, 0x10, 0,
                                                             ZVOP_IVS_COLORSPACE_YUV420),
              -2);
    EXPECT_TRUE(log.has(checkText("ZVOP_Matrix_Has_Ptr(mat[i]) == 1")));
    EXPECT_EQ(ZVOP_Matrix_Has_Ptr(fresh), 0) << "nothing allocated";
    // Points at a live object that is not a matrix, so the handle check has real memory to look at
    // and must still reject it.
    zvop_matrix_t bogus[1] = {reinterpret_cast<zvop_matrix_t>(&pic)};
    EXPECT_EQ(ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(bogus, 1, &pic, 0x01, 0,
                                                             ZVOP_IVS_COLORSPACE_Y),
              -2);
    EXPECT_TRUE(log.has(checkText("ZVOP_Matrix_Is_Valid(mat[i]) != 0")));

    // A 5-D batch of I420 pictures stored as one plane each.
    zvop_matrix_t five = nullptr;
    // Two by two pictures of 12 rows each, again 8 of luma and 4 of chroma. The third plane of
    // picture (1, 0) lies 8 * 16 * 5 / 4 = 160 bytes after its start.
    const int32_t s5[5] = {2, 2, 1, 12, 16};
    ASSERT_EQ(ZVOP_Matrix_Create2(&five, 5, s5, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_Construct_ZvivsPicImg_Index5d(five, &pic, 0x01, 1, 0,
                                                        ZVOP_IVS_COLORSPACE_YUV420),
              0);
    EXPECT_EQ(pic.image_info.height, 8);
    const int32_t at5[5] = {1, 0, 0, 0, 0};
    EXPECT_EQ(static_cast<uint8_t*>(pic.buffer_addr1.addr3),
              static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(five, at5)) + 8 * 16 * 5 / 4);
    // The arrays mixed and bogus only repeat handles or hold the false one, so each real matrix is
    // listed here once.
    for (zvop_matrix_t m : {mats[0], mats[1], mats[2], fresh, five}) ZVOP_Matrix_Destroy(m);
}
