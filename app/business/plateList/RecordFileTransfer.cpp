// Record files to and from the client: uploads into the data area, whole or piece by piece, and
// templates or finished exports handed out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordFilePath.h"
#include "app/business/plateList/RecordUpdaterInternal.h"
#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/config/JsonAccess.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

using namespace RecordDetail;

namespace {

constexpr const char* kDefaultUploadDir = "/mnt/appdata/anpr2.0";
constexpr const char* kTemplateDir = "./data/anpr2.0/";
// Files handed out at most (an export of the largest list fits).
constexpr size_t kMaxDownload = 32u * 1024 * 1024;

bool writeAll(int fd, const uint8_t* data, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd, data + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void freeBytes(uint8_t* data, uint64_t) {
    delete[] data;
}

}  // namespace

bool CRecordUpdaterV2::removeFile(const std::string& path, bool recursive) {
    std::string inside;
    if (!resolveDataAreaPath(path, inside)) {
        APP_LOG(2, "apperror removeFile %s lies outside the data area\n", path.c_str());
        return false;
    }
    struct stat st;
    if (::lstat(inside.c_str(), &st) != 0) {
        APP_LOG(3, "appwarn removeFile call pathName = %s\n", path.c_str());
        return false;
    }
    std::error_code ec;
    // remove_all and remove take a link itself, never what it points to.
    if (S_ISDIR(st.st_mode) && recursive) {
        std::filesystem::remove_all(inside, ec);
    } else if (!std::filesystem::remove(inside, ec) && !ec) {
        return false;
    }
    if (ec) APP_LOG(2, "apperror removeFile %s: %s\n", path.c_str(), ec.message().c_str());
    return !ec;
}

void CRecordUpdaterV2::abandonUpload() {
    if (m_uploadFd >= 0) ::close(m_uploadFd);
    m_uploadFd = -1;
    if (!m_uploadPath.empty()) removeFile(m_uploadPath, true);
    m_uploadPath.clear();
    m_uploading = false;
}

bool CRecordUpdaterV2::uploadFile(const Json::Value& params, const Memory::CPacket& packet) {
    APP_LOG(4, "appinfo CRecordUpdaterV2::uploadFile\n");
    const std::string name = jsonText(jsonMember(params, "fileName"));
    const Json::Value& lengthValue = jsonMember(params, "fileLength");
    const uint64_t length = lengthValue.isUInt64() ? lengthValue.asUInt64() : 0;
    const Json::Value& pathValue = jsonMember(params, "Path");
    const std::string dir = pathValue.isString() ? pathValue.asString() : kDefaultUploadDir;
    const std::string status = jsonText(jsonMember(params, "Status"));
    std::string target;
    if (name.empty() || name.size() > 128 || name.find_first_of("/\\") != std::string::npos ||
        length == 0 || length > kMaxRecordFile ||
        (jsonHas(params, "Path") && !pathValue.isString())) {
        APP_LOG(2, "apperror CRecordUpdaterV2 parameter error.\n");
        return false;
    }
    if (!hasRecordFileExtension(name)) {
        const size_t dot = name.rfind('.');
        APP_LOG(2, "apperror CRecordUpdaterV2 format:%s\n",
                dot == std::string::npos ? "" : name.substr(dot + 1).c_str());
        return false;
    }
    if (!pathValue.isString()) {
        // The application's own folder is made when it is missing.
        std::error_code ec;
        std::filesystem::create_directories(kv::cameraPath(kDefaultUploadDir), ec);
    }
    if (!resolveRecordFile(dir + "/" + name, target)) {
        APP_LOG(2, "apperror CRecordUpdaterV2 parameter error.\n");
        return false;
    }
    const uint8_t* data = packet.getBuffer();
    const uint64_t size = packet.valid() ? packet.getLength() : 0;

    // The announced "fileLength" is the client's own figure: what came is what is stored.
    if (status.empty()) {
        const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            APP_LOG(2, "CRecordUpdaterV2::%s open file %s error.\n", "uploadFile", target.c_str());
            return false;
        }
        // A write that fails (a full card) is not answered as stored, and leaves no part of a
        // file behind for an import to read.
        bool ok = writeAll(fd, data, static_cast<size_t>(size));
        ok = ::close(fd) == 0 && ok;
        APP_LOG(6, "appdebug1 image[%s] write size[%u] toatal size[%u]\n", target.c_str(),
                ok ? static_cast<unsigned>(size) : 0u, static_cast<unsigned>(size));
        if (!ok) ::unlink(target.c_str());
        return ok;
    }

    std::lock_guard<std::mutex> lock(m_uploadMutex);
    if (status == "Begin") {
        // A new "Begin" takes the upload over, so a client that restarts an interrupted upload
        // can go on at once; the earlier file keeps what it had received.
        if (m_uploadFd >= 0) ::close(m_uploadFd);
        m_uploadFd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_uploadFd < 0) {
            m_uploading = false;
            m_uploadPath.clear();
            APP_LOG(2, "CRecordUpdaterV2::%s open file %s error.\n", "uploadFile", target.c_str());
            return false;
        }
        m_uploading = true;
        m_uploadPath = dir + "/" + name;
        return true;
    }
    if (status == "Uploading") {
        if (!m_uploading) return false;
        if (!writeAll(m_uploadFd, data, static_cast<size_t>(size))) {
            APP_LOG(2, "CRecordUpdaterV2::%s write file %s error.\n", "uploadFile",
                    m_uploadPath.c_str());
            // The upload ends here: its file is gone, so a later "End" must not answer that it
            // was stored.
            abandonUpload();
            return false;
        }
        return true;
    }
    if (status == "End") {
        if (!m_uploading) return false;
        const bool closed = ::close(m_uploadFd) == 0;
        m_uploadFd = -1;
        if (!closed) {
            // The last bytes may not have reached the card.
            APP_LOG(2, "CRecordUpdaterV2::%s close file %s error.\n", "uploadFile",
                    m_uploadPath.c_str());
            abandonUpload();
            return false;
        }
        m_uploadPath.clear();
        m_uploading = false;
        return true;
    }
    APP_LOG(2, "CRecordUpdaterV2::%s no such status %s.\n", "uploadFile", status.c_str());
    return false;
}

bool CRecordUpdaterV2::downloadTemplate(const Json::Value& params, Memory::CPacket& packet) {
    APP_LOG(4, "appinfo CRecordUpdaterV2::downloadTemplate\n");
    const Json::Value& nameValue = jsonMember(params, "fileName");
    if (!nameValue.isString()) {
        APP_LOG(3, "appwarn downloadTemplate fileName is null\n");
        return false;
    }
    const std::string name = nameValue.asString();
    std::string file;
    struct stat st;
    const bool inDataArea =
        resolveRecordFile(name, file) && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!inDataArea) {
        // Otherwise (also for a record file of the data area that is not there) the template of
        // that bare name is handed out.
        const size_t slash = name.find_last_of("/\\");
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        if (base.empty() || base == "." || base == "..") {
            APP_LOG(2, "apperror file is not exist!\n");
            return false;
        }
        file = kv::cameraPath(std::string(kTemplateDir) + base);
        APP_LOG(4, "appinfo access new filePath:%s\n", file.c_str());
    }
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        APP_LOG(2, "apperror file is not exist!\n");
        return false;
    }
    if (st.st_size == 0) {
        APP_LOG(3, "appwarn Load file %s failed!\n", file.c_str());
        return false;
    }
    std::string content;
    if (!readWholeFile(file, kMaxDownload, content)) {
        APP_LOG(2, "apperror read failed\n");
        return false;
    }
    APP_LOG(4, "appinfo Load file picLength:%u\n", static_cast<unsigned>(content.size()));
    // Memory of its own (a file can be larger than the packet pool), freed with the last holder.
    uint8_t* bytes = new (std::nothrow) uint8_t[content.size()];
    if (bytes == nullptr) {
        APP_LOG(3, "appwarn create packet %s failed!\n", file.c_str());
        return false;
    }
    std::memcpy(bytes, content.data(), content.size());
    Memory::CPacket made(bytes, content.size(), Memory::OldPacketInternal::ReleaseProc(&freeBytes));
    if (!made.valid()) {
        delete[] bytes;
        APP_LOG(3, "appwarn create packet %s failed!\n", file.c_str());
        return false;
    }
    packet = made;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
