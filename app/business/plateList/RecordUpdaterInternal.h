// What the parts of the record updater share inside the library: the process-wide file lock
// with the import records it guards, and small text helpers.
#pragma once

#include <json/json.h>

#include <map>
#include <mutex>
#include <string>

#include "app/business/plateList/RecordUpdater.h"

namespace Zorvan {
namespace Intelli {
namespace RecordDetail {

// Guards the import records and every updater's exporting flag.
std::mutex& fileMutex();
// List name -> its last import; under fileMutex().
std::map<std::string, Manager::FileImportData>& importRecords();
// True when any list imports a file; under fileMutex().
bool anyImporting();

// Object ids of the record services' objects: 1, 2, ... in the order they are made.
uint32_t nextObjectId();

std::string styled(const Json::Value& v);
// A UTF-8 text in the two-byte Chinese code page (the payload form of plates).
std::string toGbk(const std::string& utf8);

// Bytes of a record file (upload, import, conversion) held in memory at most.
constexpr size_t kMaxRecordFile = 4u * 1024 * 1024;
// The application's directory of record files.
constexpr const char* kRecordFileDir = "/mnt/appdata/anpr2.0/";

}  // namespace RecordDetail
}  // namespace Intelli
}  // namespace Zorvan
