// The flat interface of the single-camera calibration library.
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/calibration/RoadPlaneCalibration.h"
#include "app/calibration/zvivs_cali.h"

using Calib::cali_context_t;

namespace {

// Distance from the start of the handle table to its common-interface part; subtracting it from a
// ci pointer gives the table back.
constexpr size_t kCommonOffset = offsetof(zvivs_cali_handle_t, UpdateVideoInfo);

// Operations of the common-interface part receive the address of +8; the context is the word
// before it.
cali_context_t* contextOfCommon(void* ci) {
    // Reads the word at the start of the table, so context must remain the first member of
    // zvivs_cali_handle_t.
    if (ci == nullptr) return nullptr;
    return static_cast<cali_context_t*>(
        *reinterpret_cast<void**>(static_cast<char*>(ci) - kCommonOffset));
}

// For the operations that receive the table itself instead of the address of its common part.
cali_context_t* contextOf(zvivs_cali_handle_t* h) {
    return h == nullptr ? nullptr : static_cast<cali_context_t*>(h->context);
}

int32_t updateVideoInfo(void* ci, const void* videoInfo) {
    cali_context_t* ctx = contextOfCommon(ci);
    if (ctx == nullptr || videoInfo == nullptr) return -2;
    // The working frame is always the callers' 1024-based frame; the record's content is not used.
    ctx->width = ctx->height = 1024;
    return 0;
}

int32_t updateAlgorithmInfo(void* ci, const zvivs_cali_info_t* info) {
    return Calib::CaliUpdateAlgorithmInfo(contextOfCommon(ci), info);
}

// The context is freed first because its pointer is stored in the table. The caller's handle
// variable is not cleared and must be set to null before it is passed to ZVIVS_CALI_CreateHandle
// again.
int32_t destroyHandle(void* ci) {
    if (ci == nullptr) return -2;
    auto* table = reinterpret_cast<zvivs_cali_handle_t*>(static_cast<char*>(ci) - kCommonOffset);
    std::free(table->context);
    std::free(table);
    return 0;
}

// Returns 0 if the context has this type, -19 if it has another, and -6 without a context.
int32_t queryType(zvivs_cali_handle_t* h, int32_t type) {
    cali_context_t* ctx = contextOf(h);
    if (ctx == nullptr) return -6;
    return ctx->handleType == type ? 0 : -19;
}

int32_t queryType11(zvivs_cali_handle_t* h) {
    return queryType(h, 11);
}
int32_t queryType12(zvivs_cali_handle_t* h) {
    return queryType(h, 12);
}
// Fills two slots of the table so that calling them returns an error code instead of jumping
// through a null pointer.
int32_t unsupported(zvivs_cali_handle_t*) {
    return -6;
}

int32_t getLineLength(zvivs_cali_handle_t* h, const int16_t line[4], int32_t* length) {
    return Calib::CaliGetLineLength(contextOf(h), line, length);
}

int32_t getOffsetPoints(zvivs_cali_handle_t* h, const zvivs_cali_offset_t* in,
                        zvivs_cali_offset_t* out, int32_t count) {
    return Calib::CaliGetOffsetPoints(contextOf(h), in, out, count);
}

}  // namespace

extern "C" {

// There is no library-wide state to set up or release; all state belongs to a handle.
int32_t ZVIVS_CALI_Init(void) {
    return 0;
}

int32_t ZVIVS_CALI_Deinit(void) {
    return 0;
}

// The record filled here carries the handle_type that ZVIVS_CALI_CreateHandle demands, so a caller
// can pass it on unchanged.
int32_t ZVIVS_CALI_GetCap(zvivs_cali_cap_t* cap) {
    if (cap == nullptr) return -2;
    cap->capability = ZVIVS_CALI_CAPABILITY;
    std::memset(cap->reserved, 0, sizeof cap->reserved);
    cap->handle_type = ZVIVS_CALI_HANDLE_TYPE;
    return 0;
}

int32_t ZVIVS_CALI_CreateHandle(zvivs_cali_handle_t** handle, const zvivs_cali_cap_t* cap,
                                void* unused) {
    (void)unused;
    if (handle == nullptr) return -2;
    // *handle is read before it is written, so the caller must set it to null first.
    if (*handle != nullptr) return ZVIVS_CALI_ERR_HANDLE_EXISTS;
    if (cap == nullptr || cap->handle_type != ZVIVS_CALI_HANDLE_TYPE) return -2;
    auto* ctx = static_cast<cali_context_t*>(std::calloc(1, sizeof(cali_context_t)));
    auto* table = static_cast<zvivs_cali_handle_t*>(std::calloc(1, sizeof(zvivs_cali_handle_t)));
    // free accepts null, so one branch covers the failure of either allocation. *handle is still
    // null at this point and stays so.
    if (ctx == nullptr || table == nullptr) {
        std::free(ctx);
        std::free(table);
        return -1;
    }
    Calib::CaliContextInit(ctx);
    table->context = ctx;
    table->UpdateVideoInfo = updateVideoInfo;
    table->UpdateAlgorithmInfo = updateAlgorithmInfo;
    table->DestoryHandle = destroyHandle;
    table->QueryType11 = queryType11;
    table->QueryType11Alt = queryType11;
    table->QueryType12 = queryType12;
    table->GetLineLength = getLineLength;
    table->UnsupportedA = unsupported;
    table->UnsupportedB = unsupported;
    table->GetOffsetPoints = getOffsetPoints;
    *handle = table;
    return 0;
}

}  // extern "C"
