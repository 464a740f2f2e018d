// The application's functions wired into the host: the process-done record, the log writer for
// the pipeline's and the SDK's lines, the exception callbacks behind the pipeline's task monitor,
// the mask-algorithm and release callbacks, and the runtime teardown.
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/host/Zvai.h"

namespace zvai {

namespace {

// The application's writer for the SDK's lines (process-wide, survives instances).
struct UtilsLogSlot {
    std::mutex mutex;
    zvpipe::LogWriter writer;
};
// In static storage and never destroyed: SDK lines may come until the process ends. It owns no
// heap memory, so nothing of it is left behind when the library is unloaded.
UtilsLogSlot& utilsLogSlot() {
    alignas(UtilsLogSlot) static unsigned char storage[sizeof(UtilsLogSlot)];
    static UtilsLogSlot* slot = new (storage) UtilsLogSlot;
    return *slot;
}

// Handle address -> the application's exception record; the first registration per handle holds.
struct ExceptCbTable {
    std::mutex mutex;
    std::map<zvai_interface_tag*, zvai_except_cb_t> entries;
};
// In static storage and never destroyed: the monitor may call in until the process ends. Its
// entries go with their instances; those still registered when the library is unloaded or the
// process ends are dropped then (a late call finds an empty table).
ExceptCbTable& exceptCbTable() {
    alignas(ExceptCbTable) static unsigned char storage[sizeof(ExceptCbTable)];
    static ExceptCbTable* table = new (storage) ExceptCbTable;
    return *table;
}

struct ExceptCbTableTeardown {
    ~ExceptCbTableTeardown() {
        ExceptCbTable& table = exceptCbTable();
        std::map<zvai_interface_tag*, zvai_except_cb_t> left;
        {
            std::lock_guard<std::mutex> lock(table.mutex);
            left.swap(table.entries);
        }
    }
} exceptCbTableTeardown;

// Byte offset of the camera number in the application's picture record.
constexpr size_t kPictureCameraOffset = 24;

int32_t releaseFrameTrampoline(void* user, void* const* pictures, uint32_t count) {
    return static_cast<ZVAI*>(user)->ReleaseFrameWrapper(pictures, count);
}

// Inputs released through the wrapper record still reach the application with its own user pointer.
int32_t releaseInputTrampoline(void* user, void* input, uint32_t count) {
    const zvai_release_cb_t& app = static_cast<ZVAI*>(user)->release_cb_;
    return app.release_input ? app.release_input(app.user, input, count) : 0;
}

}  // namespace

int32_t RegResultCallBack(zvai_interface_tag* handle, const zvai_result_cb_t* record) {
    ZVAI* ai = InstanceOf(handle);
    if (!ai || !record) {
        ZVAI_LOG(ERROR) << "invalid cbInfo";
        return ZVAI_EFAIL;
    }
    std::memcpy(&ai->result_cb_, record, sizeof ai->result_cb_);
    return 0;
}

int32_t RegisterLogWriteCb(zvai_interface_tag*, const zvpipe::LogWriter* writer) {
    if (!writer) {
        ZVAI_LOG(ERROR) << "invalid cbInfo";
        return ZVAI_EFAIL;
    }
    if (!writer->write) return zvpipe::UnregisterLogWriter();
    if (zvpipe::RegisterLogWriter(writer) < 0) {
        ZVAI_LOG(ERROR) << "Failed to register the external zvpipe log interface!";
        return ZVAI_EFAIL;
    }
    UtilsLogSlot& slot = utilsLogSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.writer = *writer;
    ZVIVS_SDK_Utils_LogHolder holder{&ExternalUtilsLogWrite};
    if (ZVIVS_SDK_Utils_LogRegister(&holder) < 0) {
        ZVAI_LOG(ERROR) << "Failed to register the external utils log interface!";
        return ZVAI_EFAIL;
    }
    return 0;
}

// The SDK logger calls writer(level bit, level code, format, args). The level code (1 error,
// 8 warning, 2 information) is the word the application's writer gets for the pipeline's lines
// too; the level bit only chose whether the SDK prints the line and is not passed on.
int32_t ExternalUtilsLogWrite(int32_t, int32_t level_code, const char* format, va_list args) {
    UtilsLogSlot& slot = utilsLogSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.writer.write) {
        ZVAI_LOG(ERROR) << "param error!";
        return ZVAI_EFAIL;
    }
    va_list copy;
    va_copy(copy, args);
    const int32_t r = slot.writer.write(slot.writer.user, level_code, format, copy);
    va_end(copy);
    return r;
}

namespace internal {
void ResetUtilsLogWriterSlot() {
    UtilsLogSlot& slot = utilsLogSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.writer = zvpipe::LogWriter{};
}
}  // namespace internal

void ErrorCallback(void*, const std::string& text) {
    ZVAI_LOG(ERROR) << " Error: " << text;
}

int32_t RegisterExceptionCb(zvai_interface_tag* handle, zvai_except_cb_t* const* info) {
    if (!info) {
        ZVAI_LOG(ERROR) << "invalid cbInfo";
        return ZVAI_EFAIL;
    }
    if (!*info) {
        ZVAI_LOG(ERROR) << "invalid cbInfo->pExceptCb";
        return ZVAI_EFAIL;
    }
    if (!handle) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    const zvai_except_cb_t record = **info;
    {
        ExceptCbTable& table = exceptCbTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.entries.find(handle);
        if (it != table.entries.end())
            ZVAI_LOG(WARN) << "except func already register, func: " << (it->second.func ? 1 : 0)
                           << " cbCtx: " << it->second.cbCtx;
        else
            table.entries.emplace(handle, record);
    }
    zvpipe::ExceptCb cb;
    std::memset(&cb, 0, sizeof cb);
    cb.func = &ExceptionCbFunc;
    cb.cbCtx = record.cbCtx;
    cb.period_ms = record.period_ms;
    cb.timeout_ms = record.timeout_ms;
    return zvpipe::RegisterExceptionCb(&cb);
}

void UnregisterExceptionCb(zvai_interface_tag* handle) {
    ExceptCbTable& table = exceptCbTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.entries.erase(handle);
}

int32_t ExceptionCbFunc(void*, zvpipe::ThreadTimeoutInfo* info) {
    ExceptCbTable& table = exceptCbTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const auto& entry : table.entries) {
        const zvai_except_cb_t& cb = entry.second;
        // A registration without a function has nothing to call.
        const int32_t r = cb.func ? cb.func(cb.cbCtx, info) : 0;
        if (r != 0) {
            ZVAI_LOG(ERROR) << "exceptCb func failed, func: " << (cb.func ? 1 : 0)
                            << " except cbCtx: " << cb.cbCtx;
            return r;
        }
    }
    return 0;
}

int32_t RegMaskAlgFuncCallBack(zvai_interface_tag* handle, MaskAlgFunc func) {
    ZVAI* ai = InstanceOf(handle);
    if (!ai) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    ai->mask_alg_func_ = func;
    ai->mask_alg_user_ = handle;
    return 0;
}

int32_t RegReleaseFrameCallBack(zvai_interface_tag* handle, const zvai_release_cb_t* record) {
    ZVAI* ai = InstanceOf(handle);
    if (!ai) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    if (!record) {
        ZVAI_LOG(ERROR) << "invalid cbInfo";
        return ZVAI_EFAIL;
    }
    std::memcpy(&ai->release_cb_, record, sizeof ai->release_cb_);
    if (!ai->business_op_) {
        const zvpipe::Status st(zvpipe::kFailedPrecondition,
                                "the instance has no business operator");
        ZVAI_LOG(ERROR) << st.ToString();
        return StatusToResult(st);
    }
    zvai_release_cb_t wrapper{};
    const zvai_release_cb_t* given = &ai->release_cb_;
    // A neural-runtime graph leaves the counting of released frames to the host: the business
    // releases through a record that counts each frame after handing it back.
    if (ai->nnruntime_) {
        wrapper.release_frame = &releaseFrameTrampoline;
        wrapper.user = ai;
        wrapper.release_input = &releaseInputTrampoline;
        given = &wrapper;
    }
    const zvpipe::Status st = ai->business_op_->SetReleaseFrameCallBack(given);
    if (!st.ok()) {
        ZVAI_LOG(ERROR) << st.ToString();
        return StatusToResult(st);
    }
    return 0;
}

int32_t ZVAI::ReleaseFrameWrapper(void* const* pictures, uint32_t count) {
    if (release_cb_.release_frame) release_cb_.release_frame(release_cb_.user, pictures, count);
    if (pipe_ && pictures && count > 0 && pictures[0]) {
        uint32_t camera = 0;
        std::memcpy(&camera, static_cast<const uint8_t*>(pictures[0]) + kPictureCameraOffset,
                    sizeof camera);
        pipe_->RecordFrameCnt(static_cast<int32_t>(camera), true);
    }
    return 0;
}

}  // namespace zvai

extern "C" int32_t ZVAI_DeInit() {
    ZVAI_LOG(INFO) << "Do nothing!\n";
    const int32_t r = ZVIVS_SDK_DeInit();
    if (r != 0) ZVAI_LOG(ERROR) << "ERROR ret:" << r;
    return r;
}
