/*
 * Loads the picture of a feature request from memory or from a file, bounds the result record that
 * an answer carries, and holds a process-wide override of the answer wait. The loader sets length
 * to 0 first and to the real size once the whole picture is in place, so a failed load leaves no
 * stale length. A buffer wins over a path when both are given.
 */
#include "app/anls/FeatureService.h"

#include <atomic>
#include <cstring>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "platform/osa/osa.h"
#include "platform/path/CameraPath.h"

namespace anls {

namespace {

int readPictureFile(FeatureSfepBody& body, const char* path) {
    std::string real = kv::cameraPath(path);
    OSA_FileHndl f = nullptr;
    int st = OSA_fileOpen(real.c_str(), OSA_FILE_READ, &f);
    if (st != 0 || f == nullptr) {
        ANLS_ERR("OSA_fileOpen fail with: [%d]\n", st);
        return -1;
    }
    int64_t size = -1;
    int rc = -1;
    // Seeks to the end to learn the size, then back to the start, without which the read would
    // begin at the end.
    if (OSA_fileSeek(f, 0, 2) != 0 || OSA_fileTell(f, &size) != 0 || size < 0 ||
        OSA_fileSeek(f, 0, 0) != 0) {
        ANLS_ERR("Get jpeg data fail with: [%d]\n", -1);
    } else if (size > static_cast<int64_t>(FEATURE_PICTURE_MAX)) {
        ANLS_ERR("File [%s], [length: %d], cache overflow\n", path, static_cast<int>(size));
    } else {
        int got = OSA_fileRead(f, body.picture, static_cast<uint32_t>(size));
        // A short read is an error: a cut picture never goes to the decoder.
        if (got != static_cast<int>(size)) {
            ANLS_ERR("read file fail, %d<>%d\n", got, static_cast<int>(size));
        } else {
            body.length = static_cast<uint32_t>(size);
            ANLS_INFO("Readfileimage and decImageInfo success!!\n");
            rc = 0;
        }
    }
    OSA_fileClose(f);
    return rc;
}

}  // namespace

namespace {
std::atomic<int32_t> g_waitMs{0};
}  // namespace

int32_t featureWaitMs(int32_t serviceMs) {
    // One load serves both the test and the return, so a store from another thread cannot slip in
    // between.
    int32_t ms = g_waitMs.load();
    return ms > 0 ? ms : serviceMs;
}

void setFeatureWaitMs(int32_t ms) {
    g_waitMs.store(ms);
}

int loadFeaturePicture(FeatureSfepBody& body, const void* picture, uint32_t length,
                       const char* path) {
    body.length = 0;
    if (picture != nullptr) {
        if (length > FEATURE_PICTURE_MAX) {
            ANLS_ERR("Image is too large to set to alg, drop!!!\n");
            return -1;
        }
        std::memcpy(body.picture, picture, length);
        body.length = length;
        return 0;
    }
    if (path != nullptr) return readPictureFile(body, path);
    ANLS_ERR("input image info invalid!\n");
    return -1;
}

const uint8_t* featureResult(const void* body, const void* msg, uint32_t* len) {
    if (body == nullptr || msg == nullptr || len == nullptr) return nullptr;
    const auto* hdr = static_cast<const IVF_CMD_HDR*>(msg);
    uint32_t total = readAt<uint32_t>(body, 0);
    uint32_t offset = readAt<uint32_t>(body, 4);
    // total is known to be at least 8 before total - 8 is formed, so the unsigned subtraction
    // cannot wrap. A total of 108 with offset 20 leaves 80 bytes from body + 28.
    if (hdr->bodyLen < 8 || total > hdr->bodyLen || total < 8 || offset > total - 8) {
        ANLS_ERR("result of %u bytes (offset %u) in a body of %u refused\n", total, offset,
                 hdr->bodyLen);
        return nullptr;
    }
    *len = total - 8 - offset;
    return static_cast<const uint8_t*>(body) + 8 + offset;
}

}  // namespace anls
