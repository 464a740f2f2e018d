/*
 * Maps operator names to numeric ids and back. An operator's id is its position in a fixed list,
 * and a map filled from that list once at start-up serves both directions: a keyed lookup for
 * names, a linear scan for ids. The platform code uses the same ids to index its per-unit counters
 * and its unit preferences.
 */
#include "plugins/common/data/AlgUtilsOperatorTable.h"

namespace {

// Position is id, so a name inserted in the middle would shift the ids behind it, while the 29
// below and the platform's preference table are written as plain numbers.
const char* const kNames[] = {
    "Preprocess",
    "Inference",
    "PostProcess",
    "FFT",
    "HammingMatch",
    "CosDistMatch",
    "CosDistMatchTopN",
    "EuclidMatch",
    "EuclidMatchTopN",
    "Hist",
    "Flow",
    "IE_LowLight",
    "Laplacian",
    "VibeSegment",
    "VibePlusSegment",
    "DilateErode",
    "Arithmetic",
    "WeightedSum",
    "ImageThresh",
    "GmmSegment",
    "Blur",
    "MedianBlur",
    "CCL",
    "Sobel",
    "Canny",
    "ImageFlip",
    "BilinearResize",
    "ResizeWithCS",
    "MatrixResize",
    "MatrixLutReisze",
    "MatrixCvtColor",
    "ConvertCS",
    "Gmm2Segment",
    "LinearMapping",
    "LutMapping",
    "MaskHideOut",
    "CLAHE",
    "ClipRectangle",
    "Integral",
    "DataTypeConvert",
    "MatrixMultiply",
    "WarpAffine",
    "WarpPerspective",
    "WarpPerspectiveImage",
    "LoG",
    "LineDetect",
    "Convolution2D",
    "TopN",
    "YoloPostProcess",
    "ApproSoftmax",
    "RoiAlign",
    "Interpolate",
    "Transpose",
    "MultiClassNMS",
    "ArgMax",
    "Reduce",
    "PlateGrayEdge",
    "FindContours",
    "BoundingRect",
    "MinAreaRect",
    "FeatureDetect",
    "PerspectiveTransform",
    "EstimateTransform",
    "Proposal",
    "Crc32",
    "RotateImage",
    "TransformImage",
    "OpticalFlowPyrLK",
    "ImageCopy",
    "MatrixCopy",
    "MagAndAng",
    "GMM2_IVE",
    "Bit16ToBit8",
    "CCL2",
    "ImageFeaturePointMatch",
    "CreateDewarpMap",
    "WordInDict",
    "OneHot",
    "Viterbi",
    "PointPillars_Points2Features",
    "StereoMapping",
    "CustomYuvReorder",
    "GridSample",
    "ThinPlateSpline",
    "DataScatter",
    "RayIntersect",
    "VLFusionHead",
    "kcf_create",
    "SuperPixel",
#ifndef KV_ALG_UTILS_IDS_TABLES  // the IDS plug-in's build ends its operators here
    "PolygonCalcIOU",
    "FacesInterpolation",
    "FeatureMatchCreate",
    "FeatureMatchDestroy",
    "FeatureMatchAddBase",
    "FeatureMatchSearch",
    "FeatureMatchUpdate",
    "FeatureMatchGetFeatures",
    "Detr",
    "FitEllipse",
#endif
};

// Built during static initialisation, before any handle can exist; never changed afterwards.
const std::map<std::string, int> g_table = [] {
    std::map<std::string, int> t;
    for (int i = 0; i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i)
        t.emplace(kNames[i], i);
    // A second spelling for id 29, listed as MatrixLutReisze. AlgUtils_OperatorName(29) still
    // gives the listed spelling, because the map is sorted and 'i' comes before 's'.
    t.emplace("MatrixLutResize", 29);
    return t;
}();

}  // namespace

// Ids start at 0, so callers can test for a negative result.
int AlgUtils_OperatorId(const std::string& name) {
    auto it = g_table.find(name);
    return it == g_table.end() ? -1 : it->second;
}

// The returned text belongs to the map's key: callers must not free it, and an unknown id gives
// null.
const char* AlgUtils_OperatorName(int id) {
    for (const auto& e : g_table)
        if (e.second == id) return e.first.c_str();
    return nullptr;
}

const std::map<std::string, int>& AlgUtils_OperatorTable() {
    return g_table;
}
