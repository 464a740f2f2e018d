/*
 * Exercises the C interface for images: which planes an image builds or adopts for a colour space,
 * how it stores a region of interest, how it treats bad handles and how colour space codes map.
 * Most tests walk a table of cases, creating an image, comparing what the getters report and
 * destroying it again. In these tests 0 means success, -2 a failed argument check and -1 a refused
 * region. Where a refusal must have a particular cause, a LogCapture made before the call is
 * searched for the text of the failed condition, since the return code alone does not tell one
 * check from another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// One plane as a test expects it. It has no room for a third dimension, so images held in a single
// 3-D matrix are checked through Ndims and Size instead.
struct Shape {
    int rows, cols;
    uint32_t type;
};

// Reads the planes back through the public getters, in index order, so a whole layout can be
// compared at once. The handles still belong to the image and are not destroyed here; an image
// without planes gives an empty vector.
std::vector<Shape> planes(zvop_image_t img) {
    std::vector<Shape> out;
    for (int i = 0; i < ZVOP_Image_MatrixNumber(img); ++i) {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(img, i);
        out.push_back(
            {ZVOP_Matrix_Rows(m), ZVOP_Matrix_Cols(m), static_cast<uint32_t>(ZVOP_Matrix_Type(m))});
    }
    return out;
}

}  // namespace

// Uses 16 x 8 pictures with no matrices passed in, so the image must allocate its own. Shapes are
// written rows first: a full plane is {8, 16} and chroma halved on both axes is {4, 8}. With a
// count of 1, YUV420SP becomes one matrix of 8 * 3 / 2 = 12 rows. Code 8 still gives two planes
// for a count of 1, and 150 creates an image with no planes at all.
TEST(Image_Create, buildsThePlanesOfItsColourSpace) {
    struct Case {
        int cs, count;
        uint32_t type;
        std::vector<Shape> expected;
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420SP, 0, 0, {{8, 16, 0}, {4, 8, ZVOP_MATRIX_MAKETYPE(0, 2)}}},
        {ZVOP_IVS_COLORSPACE_YUV420SP, 1, 0, {{12, 16, 0}}},
        {ZVOP_IVS_COLORSPACE_YUV420, 0, 0, {{8, 16, 0}, {4, 8, 0}, {4, 8, 0}}},
        {ZVOP_IVS_COLORSPACE_BGR, 0, 0, {{8, 16, ZVOP_MATRIX_8UC3}}},
        {ZVOP_IVS_COLORSPACE_RGBP, 0, 0, {{8, 16, 0}, {8, 16, 0}, {8, 16, 0}}},
        {8, 1, 0, {{8, 16, 0}, {8, 16, 0}}},
        {105, 0, 0, {{8, 16, ZVOP_MATRIX_16U}}},
        {150, 0, 0, {}},
    };
    for (const Case& c : cases) {
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, c.cs, c.type, nullptr, c.count, 0), 0) << c.cs;
        std::vector<Shape> got = planes(img);
        // Has to be an ASSERT: the loop below indexes the expected list with the actual count, so
        // a surplus plane would read past its end.
        ASSERT_EQ(got.size(), c.expected.size()) << c.cs;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rows, c.expected[i].rows) << c.cs << " plane " << i;
            EXPECT_EQ(got[i].cols, c.expected[i].cols) << c.cs << " plane " << i;
            EXPECT_EQ(got[i].type, c.expected[i].type) << c.cs << " plane " << i;
        }
        // The image does not report 150 back as given: it answers ZVOP_IVS_COLORSPACE_NR, while
        // the other codes in the table come back unchanged.
        EXPECT_EQ(ZVOP_Image_ColorSpace(img), c.cs == 150 ? ZVOP_IVS_COLORSPACE_NR : c.cs);
        ZVOP_Image_Destroy(img);
    }
    // Planar RGB asked as one matrix is one 3-D matrix 3 x H x W.
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, ZVOP_IVS_COLORSPACE_RGBP, 0, nullptr, 1, 0), 0);
    EXPECT_EQ(ZVOP_Matrix_Ndims(ZVOP_Image_GetMatrix(img, 0)), 3);
    EXPECT_EQ(ZVOP_Matrix_Size(ZVOP_Image_GetMatrix(img, 0), 0), 3);
    ZVOP_Image_Destroy(img);
}

// The 16-bit depth comes from the type argument and shows up in the plane's type. The colour space
// must stay ZVOP_IVS_COLORSPACE_Y and not turn into a separate code for 16-bit grey.
TEST(Image_Create, sixteenBitGreyKeepsItsInterfaceValue) {
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 4, 4, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_16U, nullptr, 0, 0),
              0);
    EXPECT_EQ(ZVOP_Image_ColorSpace(img), ZVOP_IVS_COLORSPACE_Y);
    EXPECT_EQ(ZVOP_Matrix_Type(ZVOP_Image_GetMatrix(img, 0)), ZVOP_MATRIX_16U);
    ZVOP_Image_Destroy(img);
}

// Each call breaks one rule, and the log check pins down which one fired. The first half asks the
// image to build its planes, the second half offers matrices that do not fit. No call may write
// the output handle on failure, which the check for nullptr after the last refusal covers for all
// of them.
TEST(Image_Create, refusesBadArgumentsAndMismatchedPlanes) {
    LogCapture log;
    zvop_image_t img = nullptr;
    // The width of 641 is odd while 480 is even, so one bad axis is enough to fail the combined
    // condition.
    EXPECT_EQ(ZVOP_Image_Create(&img, 641, 480, ZVOP_IVS_COLORSPACE_YUV420, 0, nullptr, 0, 0), -2);
    EXPECT_TRUE(log.has(checkText("width % 2 == 0 && height % 2 == 0")));
    // Chroma of quarter width and half height: the height is checked before the width.
    EXPECT_EQ(ZVOP_Image_Create(&img, 16, 7, 119, 0, nullptr, 0, 0), -2);
    EXPECT_TRUE(log.has(checkText("height % 2 == 0")));
    EXPECT_EQ(ZVOP_Image_Create(&img, 6, 8, 119, 0, nullptr, 0, 0), -2);
    EXPECT_TRUE(log.has(checkText("width % 4 == 0")));
    EXPECT_EQ(ZVOP_Image_Create(&img, 4, 4, 9, 0, nullptr, 0, 0), -2);
    EXPECT_TRUE(
        log.has(checkText("(color_space >= 0 && color_space < ZVOP_IVS_COLORSPACE_NR) || "
                          "(color_space > 100 && color_space < 200)")));
    // The type argument is the element type of a plane, so it must have one channel. The number of
    // channels follows from the colour space.
    EXPECT_EQ(ZVOP_Image_Create(&img, 4, 4, 0, ZVOP_MATRIX_8UC3, nullptr, 0, 0), -2);
    EXPECT_TRUE(log.has(checkText("ZVOP_MATRIX_TYPE_CHANNEL(type) == 1")));
    // Refused for its count: no matrices are passed, and the other arguments are ordinary ones.
    EXPECT_EQ(ZVOP_Image_Create(&img, 4, 4, 0, 0, nullptr, 5, 0), -2);

    zvop_matrix_t gray = nullptr, rgb = nullptr;
    // Matrices take rows before columns, while images take width before height. These 4 x 6
    // matrices therefore fit an image created with 6, 4.
    ASSERT_EQ(ZVOP_Matrix_Create(&gray, 4, 6, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_Create(&rgb, 4, 6, 0, ZVOP_MATRIX_8UC3, nullptr, nullptr, 4), 0);
    // Only the channel count is wrong here, as the size matches: RGB needs a three-channel matrix.
    EXPECT_EQ(ZVOP_Image_Create(&img, 6, 4, ZVOP_IVS_COLORSPACE_RGB, 0, &gray, 1, 0), -2);
    EXPECT_TRUE(
        log.has(checkText("((SyncMatrix *)matrix[0])->type() == ZVOP_MATRIX_MAKETYPE(type, 3)")));
    EXPECT_EQ(ZVOP_Image_Create(&img, 8, 4, ZVOP_IVS_COLORSPACE_Y, 0, &gray, 1, 0), -2);
    EXPECT_TRUE(log.has(checkText("((SyncMatrix *)matrix[0])->cols() == width")));
    zvop_matrix_t two[2] = {gray, gray};
    EXPECT_EQ(ZVOP_Image_Create(&img, 6, 4, ZVOP_IVS_COLORSPACE_Y, 0, two, 2, 0), -2);
    EXPECT_TRUE(log.has(checkText("num_matrix == 1")));
    // Code 150 has no layout to check planes against, but adopting them still requires owned to be
    // 1.
    EXPECT_EQ(ZVOP_Image_Create(&img, 6, 4, 150, 0, &gray, 1, 0), -2);
    EXPECT_TRUE(log.has(checkText("owned == 1")));
    EXPECT_EQ(img, nullptr);

    // Adopted planes outlive the image unless it was told it owns them (owned 1).
    for (int32_t owned : {0, 2}) {
        ASSERT_EQ(ZVOP_Image_Create(&img, 6, 4, ZVOP_IVS_COLORSPACE_RGB, 0, &rgb, 1, owned), 0);
        EXPECT_EQ(ZVOP_Image_GetMatrix(img, 0), rgb);
        // Indexes outside the plane list, on either side, give nullptr.
        EXPECT_EQ(ZVOP_Image_GetMatrix(img, 1), nullptr);
        EXPECT_EQ(ZVOP_Image_GetMatrix(img, -1), nullptr);
        ZVOP_Image_Destroy(img);
        EXPECT_EQ(ZVOP_Matrix_Is_Valid(rgb), 1) << "owned " << owned;
    }
    ZVOP_Matrix_Destroy(gray);
    ZVOP_Matrix_Destroy(rgb);
}

// Sizes each space needs even (or a multiple of 4): the refused sizes name their condition, and
// the other axis may be odd.
TEST(Image_Create, sizesTheColourSpaceNeedsEven) {
    // Rows come in pairs that separate the two axes. Code 113 refuses a width of 15 but accepts a
    // height of 7, and 114 does the opposite. Code 115 refuses a width of 6 because 6 % 4 is 2,
    // and accepts 8 x 7 because only its width matters.
    struct Case {
        int cs, w, h;
        const char* failed;  // empty: accepted
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420SP, 15, 8, "width % 2 == 0 && height % 2 == 0"},
        {ZVOP_IVS_COLORSPACE_YUV420SP_VU, 16, 7, "width % 2 == 0 && height % 2 == 0"},
        {113, 15, 8, "width % 2 == 0"},
        {113, 16, 7, ""},
        {111, 15, 8, "width % 2 == 0"},
        {115, 6, 8, "width % 4 == 0"},
        {119, 8, 6, ""},  // half height: any even height
        {115, 8, 7, ""},
        {114, 16, 7, "height % 2 == 0"},
        {114, 15, 8, ""},
        {188, 16, 7, "height % 2 == 0"},
        {ZVOP_IVS_COLORSPACE_Y, 15, 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cs) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        // Created afresh for each case, so a condition logged by an earlier row cannot satisfy the
        // check of a later one.
        LogCapture log;
        zvop_image_t img = nullptr;
        if (*c.failed) {
            EXPECT_EQ(ZVOP_Image_Create(&img, c.w, c.h, c.cs, 0, nullptr, 0, 0), -2);
            EXPECT_TRUE(log.has(checkText(c.failed))) << log.text();
            EXPECT_EQ(img, nullptr);
        } else {
            EXPECT_EQ(ZVOP_Image_Create(&img, c.w, c.h, c.cs, 0, nullptr, 0, 0), 0);
            ZVOP_Image_Destroy(img);
        }
    }
    // Spaces without a plane layout still take only planes of the image's element type.
    LogCapture log;
    zvop_matrix_t wide = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&wide, 4, 6, 0, ZVOP_MATRIX_16U, nullptr, nullptr, 4), 0);
    zvop_image_t img = nullptr;
    // With owned set to 1 the ownership rule is met, so the refusal comes from the element type:
    // the image asks for type 0 and the plane holds 16-bit elements.
    EXPECT_EQ(ZVOP_Image_Create(&img, 6, 4, 150, 0, &wide, 1, 1), -2);
    EXPECT_TRUE(
        log.has(checkText("ZVOP_MATRIX_TYPE_BASE(((SyncMatrix *)matrix[m])->type()) == type")));
    // A refused image has not taken the matrix over, even though owned was 1, so the caller still
    // has to destroy it.
    ZVOP_Matrix_Destroy(wide);
}

// A picture of one pixel is a picture; an element type without a size is refused.
TEST(Image_Create, onePixelAndTypesWithoutASize) {
    LogCapture log;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 1, 1, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(ZVOP_Matrix_Cols(ZVOP_Image_GetMatrix(img, 0)), 1);
    ZVOP_Image_Destroy(img);
    // Type 9 reaches the check of the element size, which must be greater than 0 before planes can
    // be built.
    EXPECT_EQ(ZVOP_Image_Create(&img, 4, 4, ZVOP_IVS_COLORSPACE_Y, 9, nullptr, 0, 0), -2);
    EXPECT_TRUE(log.has(checkText("SyncMatrix::element_size(type) > 0"))) << log.text();
    EXPECT_EQ(img, nullptr);
}

// Checks the several ways one colour space may be split into matrices. For YUV420 at 8 x 4, chroma
// may come as one 3-D matrix {2, 2, 4}, or everything as one matrix of 4 * 3 / 2 = 6 rows. Code 8
// takes its two 4 x 8 planes stacked as 8 x 8, also with a trailing dimension of 1. The refused
// rows change one property of a layout and name the condition that must catch it.
TEST(Image_Create, adoptsTheMatrixSetsOfItsColourSpace) {
    // W 8, H 4; each case gives the planes as (ndims, sizes, steps or none, type).
    struct Plane {
        int nd;
        int32_t sizes[3];
        int pixelStep;  // 0: dense; else a 4 x H x W view whose pixels lie this many elements apart
        uint32_t type;
    };
    struct Case {
        int cs;
        std::vector<Plane> planes;
        int rc;
        const char* failed;
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420, {{2, {4, 8}, 0, 0}, {3, {2, 2, 4}, 0, 0}}, 0, ""},
        {ZVOP_IVS_COLORSPACE_YUV420, {{2, {6, 8}, 0, 0}}, 0, ""},
        {ZVOP_IVS_COLORSPACE_YUV420,
         {{2, {4, 8}, 0, 0}, {3, {2, 4, 4}, 0, 0}},
         -2,
         "((SyncMatrix *)matrix[1])->size(1) == height / 2"},
        {8, {{2, {8, 8}, 0, 0}}, 0, ""},
        {8, {{3, {8, 8, 1}, 0, 0}}, 0, ""},
        {8, {{3, {4, 8, 2}, 0, 0}}, -2, "((SyncMatrix *)matrix[0])->size(0) == height * 2"},
        {ZVOP_IVS_COLORSPACE_RGBP, {{3, {3, 4, 8}, 0, 0}}, 0, ""},
        {ZVOP_IVS_COLORSPACE_RGBP,
         {{2, {4, 8}, 0, 0}, {2, {4, 8}, 0, 0}},
         -2,
         "num_matrix == 1 || num_matrix == 3"},
        {101, {{3, {4, 4, 8}, 4, 0}}, 0, ""},
        {101,
         {{3, {4, 4, 8}, 0, 0}},
         -2,
         "steps[0] == element_size && steps[2] == element_size * 4"},
        {119, {{2, {4, 8}, 0, 0}, {2, {2, 2}, 0, 0}, {2, {2, 2}, 0, 0}}, 0, ""},
        {113, {{2, {4, 8}, 0, 0}, {3, {2, 4, 4}, 0, 0}}, 0, ""},
        {113,
         {{2, {4, 8}, 0, 0}, {3, {2, 2, 4}, 0, 0}},
         -2,
         "((SyncMatrix *)matrix[1])->size(1) == height"},
        {ZVOP_IVS_COLORSPACE_Y,
         {{2, {5, 8}, 0, 0}},
         -2,
         "((SyncMatrix *)matrix[0])->rows() == height"},
        {ZVOP_IVS_COLORSPACE_RGBP,
         {{3, {3, 4, 8}, 0, ZVOP_MATRIX_MAKETYPE(0, 2)}},
         -2,
         "((SyncMatrix *)matrix[0])->type() == type"},
        {101,
         {{3, {4, 4, 6}, 4, 0}},
         -2,
         "sizes[0] == 4 && sizes[1] == height && sizes[2] == width"},
        {101,
         {{3, {4, 4, 8}, 8, 0}},
         -2,
         "steps[0] == element_size && steps[2] == element_size * 4"},
        {8, {{2, {8, 6}, 0, 0}}, -2, "((SyncMatrix *)matrix[0])->size(1) == width"},
        {116, {{2, {4, 8}, 0, 0}}, 0, ""},  // the plug-in's own planar space: any planes
        {150, {{2, {4, 8}, 0, 0}, {2, {4, 8}, 0, 0}, {2, {4, 8}, 0, 0}, {2, {4, 8}, 0, 0}}, 0, ""},
        {188,
         {{2, {4, 8}, 0, ZVOP_MATRIX_16U},
          {2, {2, 8}, 0, ZVOP_MATRIX_16U},
          {2, {4, 8}, 0, ZVOP_MATRIX_16U}},
         -2,
         "ZVOP_MATRIX_TYPE_BASE(((SyncMatrix *)matrix[m])->type()) == type"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::vector<zvop_matrix_t> ms;
        for (const Plane& p : c.planes) {
            zvop_matrix_t m = nullptr;
            // The interleaved view: planes of one pixel are neighbours, pixels pixelStep apart.
            int32_t viewSteps[3] = {1, p.pixelStep * p.sizes[2], p.pixelStep};
            ASSERT_EQ(ZVOP_Matrix_Create2(&m, p.nd, p.sizes, p.pixelStep ? viewSteps : nullptr,
                                          p.type, nullptr, nullptr, 4),
                      0);
            ms.push_back(m);
        }
        zvop_image_t img = nullptr;
        // The image is told to own the matrices, but that takes effect only on success. Hence the
        // two branches below: destroying the image releases the planes of an accepted case, while
        // a refused case must destroy them one by one.
        EXPECT_EQ(ZVOP_Image_Create(&img, 8, 4, c.cs, 0, ms.data(), static_cast<int>(ms.size()), 1),
                  c.rc)
            << c.cs << " " << log.text();
        if (c.rc == 0) {
            EXPECT_EQ(ZVOP_Image_MatrixNumber(img), static_cast<int>(ms.size()));
            ZVOP_Image_Destroy(img);
        } else {
            EXPECT_TRUE(log.has(checkText(c.failed))) << c.cs << " " << log.text();
            for (zvop_matrix_t m : ms) ZVOP_Matrix_Destroy(m);
        }
    }
}

// Regions are given as left, top, right, bottom with inclusive corners. The size is rounded down
// to even and the start moved down to even: {3, 3, 10, 10} is 8 x 8 starting at 3, so it becomes 2
// to 9 on both axes. {5, 0, 9, 3} is 5 wide, which drops to 4 starting at 4, so it ends at 7.
TEST(Image_Roi, alignsToTheColourSpace) {
    LogCapture log;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 12, ZVOP_IVS_COLORSPACE_YUV420, 0, nullptr, 0, 0), 0);
    // The rows share one image and depend on their order: the three refused ones expect the region
    // left by the second row. In the last one the right corner of 16 lies just past the last
    // column, 15.
    struct Case {
        int32_t in[4];
        int rc;
        int32_t out[4];
    } cases[] = {
        {{3, 3, 10, 10}, 0, {2, 2, 9, 9}},
        {{5, 0, 9, 3}, 0, {4, 0, 7, 3}},
        {{0, 0, 0, 5}, -1, {4, 0, 7, 3}},
        {{0, 4, 5, 4}, -1, {4, 0, 7, 3}},  // a single row cannot keep its chroma
        {{0, 0, 16, 5}, -1, {4, 0, 7, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZVOP_Image_SetROI(img, c.in), c.rc);
        int32_t got[4];
        ZVOP_Image_GetROI(img, got);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.out[k]) << k;
        EXPECT_EQ(ZVOP_Image_HasValidROI(img), 1);
    }
    EXPECT_TRUE(log.has("rect_h:6, rect_w:0, must be >1 "));
    EXPECT_TRUE(log.has("rect_h:0, rect_w:6, must be >1 "));
    EXPECT_TRUE(log.has("rect is not in image, image width[16], height[12], rect[0 0 16 5]"));
    // A null region is not an error: it resets the region to the whole picture, whose inclusive
    // last corner is 15, 11 for 16 x 12.
    EXPECT_EQ(ZVOP_Image_SetROI(img, nullptr), 0);
    int32_t whole[4];
    ZVOP_Image_GetROI(img, whole);
    EXPECT_EQ(whole[2], 15);
    EXPECT_EQ(whole[3], 11);
    ZVOP_Image_Destroy(img);
}

// Only the subsampled axis is aligned. Code 119 rounds widths to 4 and heights to 2: {5, 3, 14, 6}
// is 10 x 4, so the width drops to 8, the start moves to 4, 2 and the end to 11, 5. Code 115
// leaves the rows alone and 114 the columns.
TEST(Image_Roi, planarSpacesAlignTheirOwnAxes) {
    // 16 x 8 images of the planar spaces: chroma of quarter width (and half height), of half
    // height, of half width.
    struct Case {
        int cs;
        int32_t in[4];
        int rc;
        int32_t out[4];
        const char* line;
    } cases[] = {
        {119, {5, 3, 14, 6}, 0, {4, 2, 11, 5}, ""},
        {119, {5, 3, 7, 6}, -1, {0, 0, 15, 7}, "rect_w:0, must be > 3 "},
        {119, {4, 3, 11, 3}, -1, {0, 0, 15, 7}, "rect_h:0, must be > 1 "},
        {115, {1, 3, 10, 4}, 0, {0, 3, 7, 4}, ""},
        {114, {1, 3, 10, 6}, 0, {1, 2, 10, 5}, ""},
        {114, {1, 3, 10, 3}, -1, {0, 0, 15, 7}, "rect_h:0, must be > 1 "},
        {114, {1, 1, 10, 6}, 0, {1, 0, 10, 5}, ""},  // six rows stay six
        {113, {3, 1, 6, 2}, 0, {2, 1, 5, 2}, ""},
        {113, {3, 1, 3, 2}, -1, {0, 0, 15, 7}, "rect_w:0, must be > 1 "},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // A new image for each row, so a refused region must leave the initial one, the whole
        // picture {0, 0, 15, 7}.
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, c.cs, 0, nullptr, 0, 0), 0) << c.cs;
        EXPECT_EQ(ZVOP_Image_SetROI(img, c.in), c.rc) << c.cs;
        int32_t got[4];
        ZVOP_Image_GetROI(img, got);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.out[k]) << c.cs << " corner value " << k;
        EXPECT_EQ(ZVOP_Image_HasValidROI(img), 1) << c.cs;
        if (*c.line) {
            EXPECT_TRUE(log.has(c.line)) << log.text();
        }
        ZVOP_Image_Destroy(img);
    }
}

// A refused region leaves the one stored before; corners are taken as 16-bit values.
TEST(Image_Roi, aRefusedRegionKeepsThePreviousOne) {
    // The valid regions are already aligned for their space and smaller than the picture. They are
    // therefore stored unchanged, and a refusal that reset the region to the whole picture would
    // be noticed.
    struct Case {
        int cs;
        int32_t valid[4], refused[4];
    } cases[] = {
        {113, {2, 1, 5, 2}, {3, 1, 3, 2}},    // one column
        {114, {1, 2, 10, 5}, {1, 3, 10, 3}},  // one row
        {115, {0, 3, 7, 4}, {5, 3, 7, 6}},    // three columns
        {119, {4, 2, 11, 5}, {4, 3, 11, 3}},  // one row
        {ZVOP_IVS_COLORSPACE_Y, {1, 1, 4, 4}, {0, 0, 16, 3}},
        {ZVOP_IVS_COLORSPACE_Y, {1, 1, 4, 4}, {-2, 0, 5, 3}},  // a corner left of the image
        {ZVOP_IVS_COLORSPACE_Y, {1, 1, 4, 4}, {0, -2, 5, 3}},  // and one above it
    };
    for (const Case& c : cases) {
        LogCapture log;
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, c.cs, 0, nullptr, 0, 0), 0) << c.cs;
        ASSERT_EQ(ZVOP_Image_SetROI(img, c.valid), 0) << c.cs;
        EXPECT_EQ(ZVOP_Image_SetROI(img, c.refused), -1) << c.cs;
        int32_t got[4];
        ZVOP_Image_GetROI(img, got);
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(c.valid, c.valid + 4))
            << c.cs;
        ZVOP_Image_Destroy(img);
    }
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    // 65538 and 65537 keep only their low 16 bits and become 2 and 1, so the region is accepted.
    // The -2 in the table above stays negative at that width and is refused.
    const int32_t wrapped[4] = {65536 + 2, 65536 + 1, 5, 6};
    ASSERT_EQ(ZVOP_Image_SetROI(img, wrapped), 0);
    int32_t got[4];
    ZVOP_Image_GetROI(img, got);
    EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>({2, 1, 5, 6}));
    ZVOP_Image_Destroy(img);
}

TEST(Image_Handles, wrongAndDestroyedHandlesAreRefused) {
    LogCapture log;
    zvop_image_t img = nullptr;
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 4, 4, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 4, 4, 0, 0, nullptr, nullptr, 4), 0);
    // The plane has to be fetched while the image is alive, because a destroyed image no longer
    // hands out its planes.
    zvop_matrix_t plane = ZVOP_Image_GetMatrix(img, 0);
    ASSERT_EQ(ZVOP_Image_Destroy(img), 0);
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(plane), 0) << "owned planes go with the image";
    // Two kinds of wrong handle: an image already destroyed, and a live matrix passed as an image.
    // Each getter has its own failure value: -2 for the width, nullptr for a plane and 0 for the
    // region check. The matrix must come through the refused Destroy, as it is destroyed properly
    // at the end.
    for (void* bad : {img, m}) {
        EXPECT_EQ(ZVOP_Image_Is_Valid(bad), 0);
        EXPECT_EQ(ZVOP_Image_Width(bad), -2);
        EXPECT_EQ(ZVOP_Image_Destroy(bad), -2);
        EXPECT_EQ(ZVOP_Image_GetMatrix(bad, 0), nullptr);
        EXPECT_EQ(ZVOP_Image_HasValidROI(bad), 0);
    }
    EXPECT_TRUE(log.has(checkText("ZVOP_Image_Is_Valid(image) != 0")));
    ZVOP_Matrix_Destroy(m);
}

// Converts interface codes to the plug-in's codes and back. Code 150 passes outward unchanged but
// comes back as ZVOP_IVS_COLORSPACE_NR with a log line, and codes outside the accepted ranges,
// such as 9, 100 and 200, all become 190.
TEST(Image_ColourSpaces, mapBothWays) {
    LogCapture log;
    const int iface[] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   101, 102,
                         103, 104, 105, 111, 112, 113, 114, 115, 116, 117, 119};
    for (int cs : iface)
        EXPECT_EQ(ZVOP_Image_Colorspace_zvivs2zvop(ZVOP_Image_Colorspace_zvop2zvivs(cs)), cs) << cs;
    EXPECT_EQ(ZVOP_Image_Colorspace_zvop2zvivs(150), 150);
    EXPECT_EQ(ZVOP_Image_Colorspace_zvivs2zvop(150), ZVOP_IVS_COLORSPACE_NR);
    EXPECT_TRUE(log.has("invalid color space 150."));
    for (int cs : {9, 100, 200, -1}) EXPECT_EQ(ZVOP_Image_Colorspace_zvop2zvivs(cs), 190) << cs;
    // Checked directly because a round trip would also succeed if both directions were wrong in
    // matching ways.
    EXPECT_EQ(ZVOP_Image_Colorspace_zvivs2zvop(13), 105);
    EXPECT_EQ(ZVOP_Image_Colorspace_zvivs2zvop(25), 1);
}

// Planes an image builds for the other spaces: four channels interleaved, two channels, the planar
// spaces of half width, half height and of 188, and none for 116; a count other than 1 (also 2)
// builds the multi-plane form.
TEST(Image_Create, buildsThePlanesOfTheFurtherSpaces) {
    struct Case {
        int cs, count;
        std::vector<Shape> expected;
    } cases[] = {
        {101, 0, {{8, 16, ZVOP_MATRIX_MAKETYPE(0, 4)}}},
        {104, 1, {{8, 16, ZVOP_MATRIX_MAKETYPE(0, 4)}}},
        {111, 0, {{8, 16, ZVOP_MATRIX_MAKETYPE(0, 2)}}},
        {113, 1, {{16, 16, 0}}},
        {113, 0, {{8, 16, 0}, {8, 8, 0}, {8, 8, 0}}},
        {114, 1, {{8, 16, 0}, {4, 16, 0}, {4, 16, 0}}},
        {115, 0, {{8, 16, 0}, {8, 4, 0}, {8, 4, 0}}},
        {119, 0, {{8, 16, 0}, {4, 4, 0}, {4, 4, 0}}},
        {188, 0, {{8, 16, 0}, {4, 16, 0}, {8, 16, 0}}},
        {116, 0, {}},
        {ZVOP_IVS_COLORSPACE_YUV420, 2, {{8, 16, 0}, {4, 8, 0}, {4, 8, 0}}},
        {ZVOP_IVS_COLORSPACE_YUV420, 1, {{12, 16, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cs) + " count " + std::to_string(c.count));
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, c.cs, 0, nullptr, c.count, 0), 0);
        std::vector<Shape> got = planes(img);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rows, c.expected[i].rows) << "plane " << i;
            EXPECT_EQ(got[i].cols, c.expected[i].cols) << "plane " << i;
            EXPECT_EQ(got[i].type, c.expected[i].type) << "plane " << i;
        }
        ZVOP_Image_Destroy(img);
    }
    // An array with a count of 0 gives no planes: the image builds its own and destroys them.
    zvop_matrix_t gray = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&gray, 8, 16, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 8, ZVOP_IVS_COLORSPACE_YUV420SP, 0, &gray, 0, 0), 0);
    EXPECT_EQ(ZVOP_Image_MatrixNumber(img), 2);
    // Shows that the passed array was really ignored; the matrix in it would have fitted as the 8
    // x 16 luma plane. It stays with the caller and must outlive the image.
    EXPECT_NE(ZVOP_Image_GetMatrix(img, 0), gray);
    zvop_matrix_t built = ZVOP_Image_GetMatrix(img, 0);
    ZVOP_Image_Destroy(img);
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(built), 0);
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(gray), 1);
    ZVOP_Matrix_Destroy(gray);
}

// A region is only aligned for the spaces that need it; code 19 (three planes of a plug-in
// picture, chroma of half size) is stored as given, and its region is valid only when its corners
// are even and odd.
TEST(Image_Roi, pictureSpaceNineteenKeepsTheRegionAsGiven) {
    // One 16 x 12 picture with half-size chroma takes 288 bytes: 192 of luma, then 48 for each
    // chroma plane. The chroma addresses below are therefore at offsets 192 and 240.
    std::vector<uint8_t> frame(16 * 12 * 3 / 2, 0);
    zvivs_pic_t pic;
    std::memset(&pic, 0, sizeof pic);
    pic.image_info.width = 16;
    pic.image_info.height = 12;
    pic.image_info.stride = 16;
    pic.image_info.color_space = 19;
    pic.buffer_addr1.addr1 = frame.data();
    pic.buffer_addr1.addr2 = frame.data() + 16 * 12;
    pic.buffer_addr1.addr3 = frame.data() + 16 * 12 * 5 / 4;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), 0);
    // SetROI succeeds for all rows, so alignment shows only in HasValidROI. Starts must be even
    // and inclusive ends odd, which makes the sizes even: {2, 2, 9, 9} is valid, while an odd top
    // or an even right corner alone is enough to fail.
    struct Case {
        int32_t rect[4];
        int valid;
    } cases[] = {{{3, 3, 10, 10}, 0}, {{2, 2, 9, 9}, 1}, {{2, 3, 9, 10}, 0}, {{2, 2, 10, 9}, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(ZVOP_Image_SetROI(img, c.rect), 0);
        int32_t got[4];
        ZVOP_Image_GetROI(img, got);
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(c.rect, c.rect + 4));
        EXPECT_EQ(ZVOP_Image_HasValidROI(img), c.valid) << c.rect[0] << " " << c.rect[1];
    }
    ZVOP_Image_Destroy(img);
}

// A plug-in picture keeps its whole-picture region whatever its size: a semi-planar picture of
// odd width has a region whose chroma does not line up, and says so.
TEST(Image_Roi, pictureRegionsReportTheirAlignment) {
    // No region is set, so the check applies to the whole picture. At width 15 it runs from column
    // 0 to 14, and an even last column is invalid for code 20. Width 16 ends at 15 and passes.
    // Code 3 needs no alignment, so the same odd width is valid there.
    struct Case {
        uint32_t code;
        int width;
        int valid;
    } cases[] = {{20, 15, 0}, {20, 16, 1}, {3, 15, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(32 * 4 * 2, 0);
        zvivs_pic_t pic;
        // Only the first plane address is filled in below, so clearing the structure makes the
        // other fields zero instead of leaving them indeterminate.
        std::memset(&pic, 0, sizeof pic);
        pic.image_info.width = c.width;
        pic.image_info.height = 4;
        pic.image_info.stride = 32;
        pic.image_info.color_space = c.code;
        pic.buffer_addr1.addr1 = frame.data();
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), 0) << c.code;
        EXPECT_EQ(ZVOP_Image_HasValidROI(img), c.valid) << c.code << " width " << c.width;
        ZVOP_Image_Destroy(img);
    }
}
