// Filling a record list from a comma-separated file: every line is read and checked first, then
// the list is replaced in one transaction, so a file that cannot be read or a file whose every
// line fails leaves the list as it was; a stopped import replaces it by the lines read so far.
#include <atomic>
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
#include "shared/base/TextConvert.h"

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

namespace {

// Records the failure in the list's import data; answers false.
bool failImport(FileImportData& data, int error, uint32_t reason) {
    Infra::setLastError(error);
    data.state = 2;
    data.failedReson = reason;
    return false;
}

// The whole file, in plain text when it comes encrypted.
bool readRecordFile(const std::string& file, const char* path, const RecordFileEncryptInfo* info,
                    std::string& content, FileImportData& data) {
    // An encrypted file carries its header, digest and padding beside the record file.
    const size_t limit = kMaxRecordFile + (info != nullptr ? 64 : 0);
    if (!readWholeFile(file, limit, content)) {
        // The decryption is what reads an encrypted file: it is that step that fails.
        if (info != nullptr) {
            APP_LOG(3, "decryptFile fail\n");
            return failImport(data, managerErrorCipher, 3);
        }
        APP_LOG(3, "CRecordUpdaterV2::importFile Open File %s failed\n", path);
        return failImport(data, managerErrorOpenFile, 3);
    }
    if (info == nullptr) return true;
    // The plain text stays in memory; the uploaded file is left as it came.
    std::string plain;
    if (!decryptRecordData(content, *info, plain)) {
        APP_LOG(3, "decryptFile fail\n");
        return failImport(data, managerErrorCipher, 3);
    }
    content.swap(plain);
    return true;
}

struct FileHead {
    char separator = ',';
    bool utf8 = false;  // else every line is in the two-byte Chinese code page
    std::vector<std::string> cells;
};

// The head line: its separator, the file's encoding and the titles.
bool readHead(CLineReader& lines, FileHead& head, FileImportData& data) {
    std::string line;
    if (!lines.next(line)) {
        APP_LOG(3, "CRecordUpdaterV2::importFile Gets failed\n");
        return failImport(data, managerErrorGetsFile, 3);
    }
    head.separator = line.find('\t') != std::string::npos ? '\t' : ',';
    cutLineEnd(line);
    head.utf8 = line.compare(0, 3, "\xEF\xBB\xBF") == 0;
    line = head.utf8 ? line.substr(3) : gbkToUtf8(line);
    head.cells = splitHeadCells(line, head.separator);
    for (size_t i = 0; i < head.cells.size(); ++i)
        APP_LOG(6, "importFileInter recHeadVector[%d]: %s", static_cast<int>(i),
                head.cells[i].c_str());
    return true;
}

// The head cell of each title key: the first not yet taken whose text is the key's title or
// its old title.
bool matchHead(const CRecordFileLayout& layout, const std::vector<std::string>& headCells,
               std::vector<size_t>& columnOf, FileImportData& data) {
    const std::vector<std::string>& keys = layout.keys();
    if (headCells.size() != keys.size()) {
        APP_LOG(3, "CRecordUpdaterV2::importFile formHead size %d recordKey size %d!\n",
                static_cast<int>(headCells.size()), static_cast<int>(keys.size()));
        return failImport(data, managerErrorFormHeadKeys, 9);
    }
    columnOf.assign(keys.size(), 0);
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
            return failImport(data, managerErrorFormHeadKeys, 9);
        }
        matched[cell] = true;
        columnOf[k] = cell;
    }
    return true;
}

// What the data lines gave.
struct ReadLines {
    Json::Value records{Json::arrayValue};
    uint32_t lineCounter = 0;
    bool dataLine = false;   // a line with cells was met
    bool lastEmpty = false;  // the last line read had none
};

// The record of one line's cells; false with the first failing cell in the import data.
bool readRecord(const CRecordFileLayout& layout, const std::vector<std::string>& cells,
                const std::vector<size_t>& columnOf, uint32_t lineCounter, Json::Value& record,
                FileImportData& data) {
    const std::vector<std::string>& keys = layout.keys();
    for (size_t k = 0; k < keys.size(); ++k) {
        CellFailure failure;
        if (layout.readCell(keys[k], cells[columnOf[k]], record, failure)) continue;
        data.failedRowNo = lineCounter;
        data.failedColNo = static_cast<uint32_t>(columnOf[k] + 1);
        data.failedReson = failure.reason;
        if (failure.reason == 4) {
            std::memset(data.timeFormatErrTip, 0, sizeof data.timeFormatErrTip);
            std::strncpy(data.timeFormatErrTip, failure.timeFormat.c_str(),
                         sizeof data.timeFormatErrTip - 1);
        }
        if (failure.reason == 5) data.valueLimitedTip = failure.limit;
        return false;
    }
    return true;
}

// Every data line up to the end or a stop, each read and checked into a record.
void readRecords(CLineReader& lines, const FileHead& head, const CRecordFileLayout& layout,
                 const std::vector<size_t>& columnOf, const std::atomic<bool>& running,
                 std::atomic<bool>& formatError, FileImportData& data, ReadLines& out) {
    std::string line;
    while (running && lines.next(line)) {
        ++out.lineCounter;
        data.failedColNo = 0;
        cutLineEnd(line);
        if (!head.utf8) line = gbkToUtf8(line);
        const std::vector<std::string> cells =
            splitDataCells(line, head.separator, head.cells.size());
        out.lastEmpty = cells.empty();
        if (cells.empty()) {
            APP_LOG(3, "CRecordUpdaterV2::importFile empty record\n");
            continue;
        }
        out.dataLine = true;
        if (cells.size() != head.cells.size()) {
            APP_LOG(3, "CRecordUpdaterV2::importFile formInfo is mismatching witch formHead Key\n");
            Infra::setLastError(managerErrorFormInfo);
            data.failedReson = 8;
            data.failedRowNo = out.lineCounter;
            formatError = true;
            continue;
        }
        Json::Value record(Json::objectValue);
        if (!readRecord(layout, cells, columnOf, out.lineCounter, record, data) ||
            !layout.checkRecord(record)) {
            APP_LOG(3, "CRecordUpdaterV2::importFile formInfo is mismatching witch the protocol\n");
            Infra::setLastError(managerErrorFormInfo);
            formatError = true;
            continue;
        }
        CRecordFileLayout::encodeAuthority(record);
        out.records.append(std::move(record));
    }
}

// Counts the records the database stored, each plate into the payload's "PlateInfo".
uint32_t countStored(const Json::Value& records, const Json::Value& stored, Json::Value& payload) {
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
    }
    return inserted;
}

void flushCustomDatabases() {
    auto manager = Component::getComponentInstance<Database::IDatabaseHelperManager>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (manager) {
        manager->flushByType("Custom");
        return;
    }
    const int error = Infra::getLastError();
    APP_LOG(3,
            "CRecordUpdaterV2::importFile getComponentInstance IDatabaseHelperManagerPtr "
            "Failed,%d(%s) line : %d\n",
            error, Infra::getErrorMessage(error).c_str(), 1279);
}

}  // namespace

bool CRecordUpdaterV2::importInner(const char* path, const char* format, const char* code,
                                   const RecordFileEncryptInfo* info, uint32_t& count,
                                   FileImportData& data) {
    m_importRunning = true;
    std::string file;
    // Any file inside the data area may be read; the reader follows no link.
    if (path == nullptr || !resolveDataAreaPath(path, file) || !validFileArgs(format, code)) {
        APP_LOG(3, "CRecordUpdaterV2::importFile params are invalid\n");
        return failImport(data, managerErrorParamsInvalid, 3);
    }
    auto helper = getDatabaseHelper();
    if (!helper) {
        APP_LOG(3, "CRecordUpdaterV2::importFile getDatabaseHelper fail\n");
        return failImport(data, managerErrorUpdaterDataBaseNotExist, 3);
    }
    if (writeRefused("importFile")) return failImport(data, Infra::getLastError(), 3);
    std::string content;
    if (!readRecordFile(file, path, info, content, data)) return false;
    CLineReader lines(content);
    FileHead head;
    if (!readHead(lines, head, data)) return false;
    const CRecordFileLayout layout(m_recordName);
    std::vector<size_t> columnOf;
    if (!matchHead(layout, head.cells, columnOf, data)) return false;
    ReadLines read;
    readRecords(lines, head, layout, columnOf, m_importRunning, m_formatError, data, read);
    data.failCount = read.lineCounter;
    // A stopped import ends as a file that ends there: the records read so far replace the list.
    if (!m_importRunning)
        APP_LOG(4, "CRecordUpdaterV2::importFile stopped after line %u\n", read.lineCounter);
    if (!read.dataLine) {
        APP_LOG(3, "CRecordUpdaterV2::importFile Include Head Only\n");
        Json::Value none;
        if (!helper->replaceAll(Json::Value(Json::arrayValue), none)) {
            APP_LOG(3, "CRecordUpdaterV2::importFile clearing the list failed\n");
            return failImport(data, managerErrorInsertFailed, 3);
        }
        data.state = 0;
        notifyDatabaseEvent();
        return true;
    }
    if (read.records.empty()) {
        APP_LOG(3, "CRecordUpdaterV2::importFile no line could be read, the list is kept\n");
        data.state = read.lastEmpty ? 0 : 2;
        return read.lastEmpty;
    }
    Json::Value stored;
    if (!helper->replaceAll(read.records, stored) || stored.size() != read.records.size()) {
        APP_LOG(3, "CRecordUpdaterV2::importFile replacing the list failed, it is kept\n");
        return failImport(data, managerErrorInsertFailed, 3);
    }
    Json::Value payload(Json::objectValue);
    payload["RecordName"] = m_recordName;
    payload["PlateInfo"] = Json::Value(Json::arrayValue);
    const uint32_t inserted = countStored(read.records, stored, payload);
    count += inserted;
    data.succCount = inserted;
    data.failCount = read.lineCounter - inserted;
    if (inserted == 0) {
        data.state = read.lastEmpty ? 0 : 2;
        notifyDatabaseEvent();
        return read.lastEmpty;
    }
    flushCustomDatabases();
    APP_LOG(6, "importRecords size:%u\n", payload["PlateInfo"].size());
    raise("Import", payload);
    notifyDatabaseEvent();
    data.state = 0;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
