// Filling a record list from a comma-separated file: every line is read and checked first, then
// the list is replaced in one transaction, so a file that cannot be read, a stopped import or a
// file whose every line fails leaves the list as it was.
#include <cstring>
#include <string>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordFileCipher.h"
#include "app/business/plateList/RecordFileLayout.h"
#include "app/business/plateList/RecordFilePath.h"
#include "app/business/plateList/RecordUpdaterInternal.h"
#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "app/infra/TextConvert.h"

namespace Zorvan {
namespace Intelli {

using namespace Manager;
using namespace RecordDetail;

namespace {

// The lines of a file held in memory, without their "\n".
class CLineReader {
public:
    explicit CLineReader(const std::string& text) : m_text(text) {}
    bool next(std::string& line) {
        if (m_at >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_at);
        if (end == std::string::npos) end = m_text.size();
        line.assign(m_text, m_at, end - m_at);
        m_at = end + 1;
        return true;
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

// Cut at the first line end.
void cutLineEnd(std::string& line) {
    size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
}

// The cells between separators; empty cells vanish, as consecutive separators count as one.
std::vector<std::string> splitHeadCells(const std::string& line, char separator) {
    std::vector<std::string> cells;
    for (size_t start = 0; start <= line.size();) {
        size_t end = line.find(separator, start);
        if (end == std::string::npos) end = line.size();
        if (end > start) cells.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return cells;
}

// The cells of a data line, each in its column: an empty cell is an empty value (the export
// writes one for every value left out). A line of nothing but separators has no cells, and empty
// cells past the head's count (a separator closing the line) are dropped.
std::vector<std::string> splitDataCells(const std::string& line, char separator, size_t columns) {
    std::vector<std::string> cells;
    if (line.find_first_not_of(separator) == std::string::npos) return cells;
    for (size_t start = 0;;) {
        size_t end = line.find(separator, start);
        if (end == std::string::npos) end = line.size();
        cells.push_back(line.substr(start, end - start));
        if (end == line.size()) break;
        start = end + 1;
    }
    while (cells.size() > columns && cells.back().empty()) cells.pop_back();
    return cells;
}

}  // namespace

bool CRecordUpdaterV2::importFile(const char* path, const char* format, const char* code,
                                  uint32_t& count) {
    return importProcedure(path, format, code, nullptr, count);
}

bool CRecordUpdaterV2::importFileEncrypt(const char* path, const char* format, const char* code,
                                         const RecordFileEncryptInfo& info, uint32_t& count) {
    return importProcedure(path, format, code, &info, count);
}

bool CRecordUpdaterV2::getFileImportState(uint32_t& state) {
    std::lock_guard<std::mutex> lock(fileMutex());
    auto found = importRecords().find(m_recordName);
    if (found == importRecords().end()) {
        APP_LOG(3, "CRecordUpdaterV2::getFileImportState find %s failed!\n", m_recordName.c_str());
        return false;
    }
    state = found->second.state;
    return true;
}

bool CRecordUpdaterV2::getFileImportData(FileImportData& data) {
    std::lock_guard<std::mutex> lock(fileMutex());
    data = importRecords()[m_recordName];
    data.state = m_importResultState.load();
    return true;
}

bool CRecordUpdaterV2::stopFileImport() {
    m_importRunning = false;
    return true;
}

bool CRecordUpdaterV2::importProcedure(const char* path, const char* format, const char* code,
                                       const RecordFileEncryptInfo* info, uint32_t& count) {
    {
        std::lock_guard<std::mutex> lock(fileMutex());
        if (anyImporting()) {
            APP_LOG(3, "CRecordUpdaterV2::importFile FileImporting\n");
            Infra::setLastError(managerErrorFileImporting);
            return false;
        }
        if (m_exporting) {
            APP_LOG(3, "CRecordUpdaterV2::importFile is in Exporting\n");
            Infra::setLastError(managerErrorFileExporting);
            return false;
        }
        FileImportData started{};
        started.state = 1;
        importRecords()[m_recordName] = started;
    }
    m_importResultState = 2;
    FileImportData data{};
    data.state = 1;
    bool ok = importInner(path, format, code, info, count, data);
    m_importResultState = ok ? 0 : 1;
    if (m_formatError.exchange(false)) m_importResultState = 3;
    std::lock_guard<std::mutex> lock(fileMutex());
    importRecords()[m_recordName] = data;
    return ok;
}

bool CRecordUpdaterV2::importInner(const char* path, const char* format, const char* code,
                                   const RecordFileEncryptInfo* info, uint32_t& count,
                                   FileImportData& data) {
    m_importRunning = true;
    auto fail = [&data](int error, uint32_t reason) {
        Infra::setLastError(error);
        data.state = 2;
        data.failedReson = reason;
        return false;
    };
    std::string file;
    if (path == nullptr || !resolveRecordFile(path, file) || !validFileArgs(format, code)) {
        APP_LOG(3, "CRecordUpdaterV2::importFile params are invalid\n");
        return fail(managerErrorParamsInvalid, 3);
    }
    auto helper = getDatabaseHelper();
    if (!helper) {
        APP_LOG(3, "CRecordUpdaterV2::importFile getDatabaseHelper fail\n");
        return fail(managerErrorUpdaterDataBaseNotExist, 3);
    }
    if (writeRefused("importFile")) return fail(Infra::getLastError(), 3);
    std::string content;
    // An encrypted file carries its header, digest and padding beside the record file.
    const size_t limit = kMaxRecordFile + (info != nullptr ? 64 : 0);
    if (!readWholeFile(file, limit, content)) {
        APP_LOG(3, "CRecordUpdaterV2::importFile Open File %s failed\n", path);
        return fail(managerErrorOpenFile, 3);
    }
    if (info != nullptr) {
        // The plain text stays in memory; the uploaded file is left as it came.
        std::string plain;
        if (!decryptRecordData(content, *info, plain)) {
            APP_LOG(3, "decryptFile fail\n");
            return fail(managerErrorCipher, 3);
        }
        content.swap(plain);
    }

    CLineReader lines(content);
    std::string head;
    if (!lines.next(head)) {
        APP_LOG(3, "CRecordUpdaterV2::importFile Gets failed\n");
        return fail(managerErrorGetsFile, 3);
    }
    const char separator = head.find('\t') != std::string::npos ? '\t' : ',';
    cutLineEnd(head);
    const bool utf8 = head.compare(0, 3, "\xEF\xBB\xBF") == 0;
    head = utf8 ? head.substr(3) : gbkToUtf8(head);
    const std::vector<std::string> headCells = splitHeadCells(head, separator);
    for (size_t i = 0; i < headCells.size(); ++i)
        APP_LOG(6, "importFileInter recHeadVector[%d]: %s", static_cast<int>(i),
                headCells[i].c_str());

    const CRecordFileLayout layout(m_recordName);
    const std::vector<std::string>& keys = layout.keys();
    if (headCells.size() != keys.size()) {
        APP_LOG(3, "CRecordUpdaterV2::importFile formHead size %d recordKey size %d!\n",
                static_cast<int>(headCells.size()), static_cast<int>(keys.size()));
        return fail(managerErrorFormHeadKeys, 9);
    }
    std::vector<size_t> columnOf(keys.size());
    std::vector<bool> matched(headCells.size(), false);
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::string title = layout.titleText(keys[k]);
        const std::string old = layout.oldTitle(keys[k]);
        APP_LOG(6, "replaceKey:%s A:%s, Apair: %s\n", keys[k].c_str(),
                jsonText(jsonMember(layout.titles(), keys[k])).c_str(), title.c_str());
        size_t cell = headCells.size();
        for (size_t c = 0; c < headCells.size() && cell == headCells.size(); ++c)
            if (!matched[c] && (headCells[c] == title || (!old.empty() && headCells[c] == old)))
                cell = c;
        if (cell == headCells.size()) {
            APP_LOG(3,
                    "CRecordUpdaterV2::importFile formHead Key is mismatching witch Record "
                    "Key(%s)!, index:%u\n",
                    keys[k].c_str(), static_cast<unsigned>(k));
            return fail(managerErrorFormHeadKeys, 9);
        }
        matched[cell] = true;
        columnOf[k] = cell;
    }

    Json::Value records(Json::arrayValue);
    uint32_t lineCounter = 0;
    bool dataLine = false;
    bool lastEmpty = false;
    std::string line;
    while (m_importRunning && lines.next(line)) {
        ++lineCounter;
        data.failedColNo = 0;
        cutLineEnd(line);
        if (!utf8) line = gbkToUtf8(line);
        const std::vector<std::string> cells = splitDataCells(line, separator, headCells.size());
        lastEmpty = cells.empty();
        if (cells.empty()) {
            APP_LOG(3, "CRecordUpdaterV2::importFile empty record\n");
            continue;
        }
        dataLine = true;
        if (cells.size() != headCells.size()) {
            APP_LOG(3, "CRecordUpdaterV2::importFile formInfo is mismatching witch formHead Key\n");
            Infra::setLastError(managerErrorFormInfo);
            data.failedReson = 8;
            data.failedRowNo = lineCounter;
            m_formatError = true;
            continue;
        }
        Json::Value record(Json::objectValue);
        bool good = true;
        for (size_t k = 0; k < keys.size() && good; ++k) {
            CellFailure failure;
            if (layout.readCell(keys[k], cells[columnOf[k]], record, failure)) continue;
            good = false;
            data.failedRowNo = lineCounter;
            data.failedColNo = static_cast<uint32_t>(columnOf[k] + 1);
            data.failedReson = failure.reason;
            if (failure.reason == 4) {
                std::memset(data.timeFormatErrTip, 0, sizeof data.timeFormatErrTip);
                std::strncpy(data.timeFormatErrTip, failure.timeFormat.c_str(),
                             sizeof data.timeFormatErrTip - 1);
            }
            if (failure.reason == 5) data.valueLimitedTip = failure.limit;
        }
        if (!good || !layout.checkRecord(record)) {
            APP_LOG(3, "CRecordUpdaterV2::importFile formInfo is mismatching witch the protocol\n");
            Infra::setLastError(managerErrorFormInfo);
            m_formatError = true;
            continue;
        }
        CRecordFileLayout::encodeAuthority(record);
        records.append(std::move(record));
    }
    data.failCount = lineCounter;
    if (!m_importRunning) {
        APP_LOG(3, "CRecordUpdaterV2::importFile stopped at line %u, the list is kept\n",
                lineCounter);
        return fail(managerErrorGetsFile, 3);
    }
    if (!dataLine) {
        APP_LOG(3, "CRecordUpdaterV2::importFile Include Head Only\n");
        Json::Value none;
        if (!helper->replaceAll(Json::Value(Json::arrayValue), none)) {
            APP_LOG(3, "CRecordUpdaterV2::importFile clearing the list failed\n");
            return fail(managerErrorInsertFailed, 3);
        }
        data.state = 0;
        notifyDatabaseEvent();
        return true;
    }
    if (records.empty()) {
        APP_LOG(3, "CRecordUpdaterV2::importFile no line could be read, the list is kept\n");
        data.state = lastEmpty ? 0 : 2;
        return lastEmpty;
    }
    Json::Value stored;
    if (!helper->replaceAll(records, stored) || stored.size() != records.size()) {
        APP_LOG(3, "CRecordUpdaterV2::importFile replacing the list failed, it is kept\n");
        return fail(managerErrorInsertFailed, 3);
    }
    Json::Value payload(Json::objectValue);
    payload["RecordName"] = m_recordName;
    payload["PlateInfo"] = Json::Value(Json::arrayValue);
    uint32_t inserted = 0;
    for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
        if (stored[i].isNull()) {
            APP_LOG(3, "CRecordUpdaterV2::importFile insert Failed:%s\n",
                    styled(records[i]).c_str());
            continue;
        }
        const Json::Value& plate = jsonMember(records[i], "PlateNumber");
        if (plate.isString()) {
            Json::Value entry(Json::objectValue);
            entry["PlateNumber"] = toGbk(plate.asString());
            payload["PlateInfo"].append(entry);
        }
        ++inserted;
        ++count;
    }
    data.succCount = inserted;
    data.failCount = lineCounter - inserted;
    if (inserted == 0) {
        data.state = lastEmpty ? 0 : 2;
        notifyDatabaseEvent();
        return lastEmpty;
    }
    auto manager = Component::getComponentInstance<Database::IDatabaseHelperManager>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (manager) {
        manager->flushByType("Custom");
    } else {
        const int error = Infra::getLastError();
        APP_LOG(3,
                "CRecordUpdaterV2::importFile getComponentInstance IDatabaseHelperManagerPtr "
                "Failed,%d(%s) line : %d\n",
                error, Infra::getErrorMessage(error).c_str(), __LINE__);
    }
    APP_LOG(6, "importRecords size:%u\n", payload["PlateInfo"].size());
    raise("Import", payload);
    notifyDatabaseEvent();
    data.state = 0;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
