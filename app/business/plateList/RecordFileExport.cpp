// Writing a record list to a comma-separated file, on the requesting thread or once on a pooled
// timer worker, plain or encrypted.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordFileCipher.h"
#include "app/business/plateList/RecordFileLayout.h"
#include "app/business/plateList/RecordFilePath.h"
#include "app/business/plateList/RecordUpdaterInternal.h"
#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

using namespace Manager;
using namespace RecordDetail;

namespace {

// Lines gathered before they are written, so a long list is written in few calls.
constexpr size_t kWriteChunk = 64 * 1024;

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool CRecordUpdaterV2::validFileArgs(const char* format, const char* code) const {
    if (format == nullptr || code == nullptr) return false;
    std::string f = format;
    std::transform(f.begin(), f.end(), f.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return f == "csv" && (std::strcmp(code, "GB2312") == 0 || std::strcmp(code, "utf-8") == 0);
}

bool CRecordUpdaterV2::exportFile(const char* path, const char* format, const char* code,
                                  uint32_t& count) {
    return exportProcedure(path != nullptr ? path : "", format != nullptr ? format : "",
                           code != nullptr ? code : "", Json::Value(Json::objectValue), nullptr,
                           true, count);
}

bool CRecordUpdaterV2::exportFileEncrypt(const char* path, const char* format, const char* code,
                                         const RecordFileEncryptInfo* info, bool isBlock,
                                         uint32_t& count) {
    if (!isBlock) return queueExport(path, format, code, Json::Value(Json::objectValue), info);
    RecordFileEncryptInfo none{};
    return exportProcedure(path != nullptr ? path : "", format != nullptr ? format : "",
                           code != nullptr ? code : "", Json::Value(Json::objectValue),
                           info != nullptr ? info : &none, true, count);
}

bool CRecordUpdaterV2::exportFileAsync(const char* path, const char* format, const char* code) {
    return queueExport(path, format, code, Json::Value(Json::objectValue), nullptr);
}

bool CRecordUpdaterV2::exportFileAsyncByCondition(const char* path, const char* format,
                                                  const char* code, const Json::Value& condition) {
    return queueExport(path, format, code, condition, nullptr);
}

bool CRecordUpdaterV2::getFileExportState(uint32_t& state) {
    state = m_exportState.load();
    return true;
}

bool CRecordUpdaterV2::stopFileExport() {
    m_exportRunning = false;
    return true;
}

bool CRecordUpdaterV2::queueExport(const char* path, const char* format, const char* code,
                                   const Json::Value& condition,
                                   const RecordFileEncryptInfo* info) {
    {
        std::lock_guard<std::mutex> lock(m_asyncMutex);
        if (m_asyncBusy) return true;
        m_asyncBusy = true;
        m_exportState = 2;
        m_async.path = path != nullptr ? path : "";
        m_async.format = format != nullptr ? format : "";
        m_async.code = code != nullptr ? code : "";
        m_async.condition = condition;
        m_async.encrypt = info != nullptr;
        m_async.info = info != nullptr ? *info : RecordFileEncryptInfo{};
    }
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (m_fileOptTimer.Start(&CRecordUpdaterV2::exportJob, this, 0, 0, 0)) return true;
        APP_LOG(3, "CRecordUpdaterV2::exportFile m_fileOptTimer start fail \n");
        Infra::CThread::sleep(10);
    }
    std::lock_guard<std::mutex> lock(m_asyncMutex);
    m_exportState = 1;
    m_asyncBusy = false;
    return false;
}

void CRecordUpdaterV2::exportJob(unsigned long) {
    AsyncExport job;
    {
        std::lock_guard<std::mutex> lock(m_asyncMutex);
        job = m_async;
    }
    uint32_t count = 0;
    Infra::setLastError(0);
    bool ok = exportProcedure(job.path, job.format, job.code, job.condition,
                              job.encrypt ? &job.info : nullptr, false, count);
    const int code = Infra::getLastError();
    std::lock_guard<std::mutex> lock(m_asyncMutex);
    m_exportState = ok ? 0 : code == managerErrorFormInfo ? 3 : code != 0 ? 1 : 0;
    m_asyncBusy = false;
}

bool CRecordUpdaterV2::exportProcedure(const std::string& path, const std::string& format,
                                       const std::string& code, const Json::Value& condition,
                                       const RecordFileEncryptInfo* info, bool blocking,
                                       uint32_t& count) {
    m_exportRunning = true;
    std::string file;
    if (!resolveRecordFile(path, file) || !validFileArgs(format.c_str(), code.c_str()) ||
        (info != nullptr && !validEncryptInfo(*info))) {
        APP_LOG(3, "CRecordUpdaterV2::exportFile params are invalid\n");
        Infra::setLastError(managerErrorParamsInvalid);
        return false;
    }
    auto helper = getDatabaseHelper();
    if (!helper) {
        if (blocking) APP_LOG(3, "CRecordUpdaterV2::exportFile getDatabaseHelper failed\n");
        Infra::setLastError(managerErrorUpdaterDataBaseNotExist);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(fileMutex());
        if (importRecords()[m_recordName].state == 1) {
            if (blocking) APP_LOG(3, "CRecordUpdaterV2::exportFile state is started\n");
            Infra::setLastError(managerErrorFileImporting);
            return false;
        }
        m_exporting = true;
    }
    auto finish = [this](bool ok) {
        std::lock_guard<std::mutex> lock(fileMutex());
        m_exporting = false;
        return ok;
    };

    Component::TComPtr<Database::IQueryHelper> query;
    if (!helper->query(condition, query) || !query) {
        // Without a code of its own the failure would read as a finished export to a requester
        // polling the state, with no file written.
        APP_LOG(3, "CRecordUpdaterV2::exportFile condition refused\n");
        Infra::setLastError(managerErrorParamsInvalid);
        return finish(false);
    }
    if (blocking) {
        std::error_code ec;
        bool made = std::filesystem::create_directories(kv::cameraPath(kRecordFileDir), ec);
        APP_LOG(5, "%s [%d] [%s] makeDirectory on Flash.\n", "exportSyncFileImp", __LINE__,
                kRecordFileDir);
        APP_LOG(5, "bm:%d\n", made ? 1 : 0);
    }
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        APP_LOG(3, "CRecordUpdaterV2::exportFile Open File failed\n");
        Infra::setLastError(managerErrorOpenFile);
        return finish(false);
    }

    const CRecordFileLayout layout(m_recordName);
    const bool utf8 = code == "utf-8";
    // A line is converted whole, so a long line is never cut.
    auto encoded = [utf8](const std::string& line) { return utf8 ? line : toGbk(line); };
    std::string out = utf8 ? std::string("\xEF\xBB\xBF") : std::string();
    out += encoded(layout.headLine() + "\n");
    bool written = true;
    if (query->isEmpty()) {
        APP_LOG(5, "CRecordUpdaterV2::exportFile There is No %s Record\n", m_recordName.c_str());
        m_exportRunning = false;
    }
    count = 0;
    while (written && m_exportRunning) {
        Json::Value page(Json::arrayValue);
        if (!query->getNext(page, 1)) break;
        Json::Value& row = page[0];
        CRecordFileLayout::decodeAuthority(row);
        std::string line;
        for (size_t i = 0; i < layout.keys().size(); ++i) {
            const std::string& key = layout.keys()[i];
            if (i != 0) line += ",";
            if (key == "AuthorityList" && !row.isMember(key)) {
                APP_LOG(3, "CRecordUpdaterV2::exportFile no AuthorityList\n");
                row[key] = Json::Value();
            }
            if (row.isMember(key)) {
                line += layout.cellText(key, row[key]);
            } else {
                APP_LOG(3, "CRecordUpdaterV2::exportFile %s isn`t in record : %s\n", key.c_str(),
                        styled(row).c_str());
            }
        }
        out += encoded(line + "\n");
        ++count;
        if (out.size() >= kWriteChunk) {
            written = writeAll(fd, out);
            out.clear();
        }
    }
    written = written && writeAll(fd, out);
    written = ::close(fd) == 0 && written;
    if (!written) {
        APP_LOG(3, "CRecordUpdaterV2::exportFile write %s failed\n", file.c_str());
        Infra::setLastError(managerErrorOpenFile);
        return finish(false);
    }
    if (info != nullptr && !encryptFile(file, *info)) {
        APP_LOG(3, "%s %d -- encrypt file %s failed.\n",
                blocking ? "exportSyncFileImp" : "exportAsyncFileInter", __LINE__, file.c_str());
        Infra::setLastError(managerErrorCipher);
        return finish(false);
    }
    return finish(true);
}

}  // namespace Intelli
}  // namespace Zorvan
