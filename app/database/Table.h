// Tables of typed columns in which rows travel between business code and the database.
// A table is created empty, shaped once with setTableAttr, filled, read, reset for reuse and
// destroyed with destroyTable. All storage is reserved when the shape is set.
#pragma once

#include <cstdint>
#include <vector>

#include "app/database/DBConfig.h"
#include "app/database/Packet.h"

namespace Zorvan::Database {

// Kinds reported by getColType.
enum : int {
    COL_KIND_INT64 = 2,
    COL_KIND_DOUBLE = 3,
    COL_KIND_STRING = 4,
    COL_KIND_BLOB = 5,
    COL_KIND_INT = 18
};

struct TableAttr {
    uint32_t rowNum;
    uint32_t colNum;
    const ColCfg* colInfo;
};

class ITable {
public:
    virtual ~ITable() = default;
    virtual uint32_t getUniqueId() const = 0;
    virtual bool setTableAttr(const TableAttr& attr) = 0;
    virtual bool getColName(uint32_t col, char* name) const = 0;  // name holds at least 64 bytes
    virtual int getColType(uint32_t col) const = 0;
    virtual int getRowNum() const = 0;
    virtual int getColNum() const = 0;
    virtual int getDataRowNum() const = 0;
    virtual bool reset() = 0;
    virtual bool appendData(uint32_t col, int value) = 0;
    virtual bool getData(uint32_t col, uint32_t row, int& value) const = 0;
    virtual bool appendData(uint32_t col, int64_t value) = 0;
    virtual bool getData(uint32_t col, uint32_t row, int64_t& value) const = 0;
    virtual bool appendData(uint32_t col, double value) = 0;
    virtual bool getData(uint32_t col, uint32_t row, double& value) const = 0;
    virtual bool appendData(uint32_t col, const char* value) = 0;
    virtual bool getData(uint32_t col, uint32_t row, const char*& value) const = 0;
    virtual bool appendData(uint32_t col, const CPacket& value) = 0;
    virtual bool getData(uint32_t col, uint32_t row, CPacket& value) const = 0;
    virtual bool finishOneLine() = 0;
    virtual bool appendDatas(uint32_t col, const void* values, uint32_t count) = 0;
    virtual bool subTable(const std::vector<int>& cols, ITable*& dst, int rowBegin, int rowEnd,
                          int dstColBegin) = 0;
    virtual bool resetCol(uint32_t col) = 0;
    virtual int getDataBuffer(uint32_t col, uint32_t row, const void*& data) const = 0;
    virtual bool appendData(uint32_t col, bool value) = 0;
    virtual bool getData(uint32_t col, uint32_t row, bool& value) const = 0;
    virtual bool appendData(uint32_t col, float value) = 0;
    virtual bool getData(uint32_t col, uint32_t row, float& value) const = 0;
    virtual void getColDefaultValue(uint32_t col, ColDefault& value) const = 0;
    // Slots kept for later operations: each sets the last error 0x10030010 and answers 0.
    virtual int reserved1();
    virtual int reserved2();
    virtual int reserved3();
    virtual int reserved4();
};

ITable* createTable();
void destroyTable(ITable* table);

// Number of live tables (the registry of unique ids, without the reserved id 0).
size_t liveTableCount();
// Whether a table of that unique id exists now (ids are never handed out twice).
bool tableExists(uint32_t id);

}  // namespace Zorvan::Database
