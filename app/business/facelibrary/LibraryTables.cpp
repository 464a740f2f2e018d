#include "app/business/facelibrary/LibraryTables.h"

#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/database/IDBHelper.h"
#include "app/database/Table.h"

namespace Zorvan {
namespace Intelli {
namespace LibraryTables {

using namespace Database;

ColCfg colCfg(const char* name, uint16_t type, uint16_t attr, uint32_t length) {
    ColCfg c{};
    copyText(c.name, name, sizeof c.name);
    c.type = type;
    c.attr = attr;
    c.length = length;
    return c;
}

ITable* makeTable(const std::vector<ColCfg>& cols, uint32_t rows, const char* what) {
    ITable* t = createTable();
    if (t == nullptr) {
        APP_ERROR("%s dataTable is NULL !\n", what);
        return nullptr;
    }
    if (!t->setTableAttr(TableAttr{rows, static_cast<uint32_t>(cols.size()), cols.data()})) {
        APP_ERROR("%s dataTable setTableAttr is failed!\n", what);
        destroyTable(t);
        return nullptr;
    }
    return t;
}

ITable* resultTable(ITable*& cached, const std::vector<ColCfg>& cols, uint32_t rows,
                    const char* what) {
    if (cached != nullptr && cached->getRowNum() != static_cast<int>(rows)) {
        destroyTable(cached);
        cached = nullptr;
    }
    if (cached == nullptr) cached = makeTable(cols, rows, what);
    if (cached != nullptr) cached->reset();
    return cached;
}

void copyCell(const ITable* t, uint32_t col, uint32_t row, char* dst, size_t capacity) {
    const char* text = nullptr;
    dst[0] = '\0';
    if (t->getData(col, row, text) && text != nullptr)
        copyText(dst, text, static_cast<unsigned>(capacity));
}

int64_t intCell(const ITable* t, uint32_t col, uint32_t row) {
    int64_t v64 = 0;
    if (t->getColType(col) == COL_KIND_INT64) {
        t->getData(col, row, v64);
        return v64;
    }
    int v = 0;
    t->getData(col, row, v);
    return v;
}

int query(IDBHelper& db, ITable* result, const char* from, const std::string& where,
          const std::vector<std::string>& bound) {
    ITable* values = nullptr;
    if (!bound.empty()) {
        std::vector<ColCfg> cols;
        for (size_t i = 0; i < bound.size(); ++i)
            cols.push_back(colCfg(("_v" + std::to_string(i)).c_str(), COL_TYPE_VARCHAR));
        values = makeTable(cols, 1, "condition");
        if (values == nullptr) return -1;
        for (size_t i = 0; i < bound.size(); ++i)
            values->appendData(static_cast<uint32_t>(i), bound[i].c_str());
        values->finishOneLine();
    }
    uint64_t session = 0;
    const int r = db.query(result, from, where.c_str(), session, values, nullptr);
    if (session != 0) db.resetSession(session);
    if (values != nullptr) destroyTable(values);
    if (r < 0) APP_ERROR("%s  query data is falied : [%d] \n", from, r);
    return r < 0 ? r : result->getDataRowNum();
}

bool parseDecimalId(const std::string& text, uint64_t& id) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
        if (next / 10 != value) return false;
        value = next;
    }
    id = value;
    return true;
}

int modify(IDBHelper& db, const char* table, const char* where,
           const std::vector<FaceModItem>& items) {
    std::vector<ColCfg> cols;
    for (const FaceModItem& item : items) cols.push_back(colCfg(item.column.c_str(), item.type));
    ITable* t = createTable();
    if (t == nullptr) return -1;
    if (!t->setTableAttr(TableAttr{1, static_cast<uint32_t>(cols.size()), cols.data()})) {
        APP_ERROR("%s table updateTable setTableAttr is failed!\n", table);
        destroyTable(t);
        return -1;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const FaceModItem& item = items[i];
        const auto c = static_cast<uint32_t>(i);
        switch (item.type) {
            case 2:
                t->appendData(c, item.integer);
                break;
            case 3:
                t->appendData(c, item.real);
                break;
            case 4:
            case 24:
                t->appendData(c, item.text.c_str());
                break;
            case 5:
                t->appendData(c, makePacket(item.blob, item.blobLength));
                break;
            default:
                t->appendData(c, static_cast<int>(item.integer));
                break;
        }
    }
    t->finishOneLine();
    const int r = db.update(table, t, where, nullptr);
    destroyTable(t);
    return r;
}

}  // namespace LibraryTables
}  // namespace Intelli
}  // namespace Zorvan
