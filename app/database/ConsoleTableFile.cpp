#include "app/database/ConsoleTableFile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app/database/ConfigLoader.h"
#include "app/database/Table.h"

namespace Zorvan::Database {

const char* readCsvField(CsvReader& r) {
    r.field.clear();
    int c = std::fgetc(r.file);
    if (c == EOF) {
        r.ended = EOF;
        return nullptr;
    }
    while (c != EOF && c != r.separator && c != r.lineEnd) {
        if (r.field.size() >= 998) break;  // an overlong field is split; the rest is the next field
        if (r.field.size() == r.field.capacity()) {
            try {
                r.field.reserve(r.field.capacity() * 2 + 100);
            } catch (const std::bad_alloc&) {
                std::printf("out of memory!\n");
                r.ended = EOF;
                return nullptr;
            }
        }
        r.field.push_back(static_cast<char>(c));
        c = std::fgetc(r.file);
    }
    if (c == r.lineEnd) {
        ++r.line;
        if (!r.field.empty() && r.field.back() == '\r') r.field.pop_back();
    }
    r.ended = c;
    return r.field.c_str();
}

int parseColType(const char* word, int& type) {
    if (word == nullptr) return -1;
    struct Name {
        const char* a;
        const char* b;
        int type;
    } names[] = {{"string", "STRING", 4},
                 {"INT", "int", 18},
                 {"DOUBLE", "double", 3},
                 {"INT64", "int64", 2},
                 {"BLOB", "blob", 5}};
    for (const auto& n : names) {
        if (std::strcmp(word, n.a) == 0 || std::strcmp(word, n.b) == 0) {
            type = n.type;
            return 1;
        }
    }
    return -1;
}

int replaceChar(char* text, char from, char to) {
    int n = 0;
    for (char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (*p == from) {
            *p = to;
            ++n;
        }
    }
    return n;
}

namespace {

// Reads the names and types; the row count is the file's line ends minus one.
bool readHeader(const char* path, CsvReader& r, std::vector<ColCfg>& cols, int& rowNum) {
    r.file = std::fopen(path, "rb");
    if (r.file == nullptr) {
        std::printf("The input file can not open\xA3\xA1\n");
        return false;
    }
    int names = 0;
    for (const char* f = readCsvField(r); f != nullptr; f = readCsvField(r)) {
        if (f[0] == '\0') {
            std::printf("ColName is NULL\n");
            return false;
        }
        ++names;
        if (r.ended != r.separator) break;
    }
    int ends = 0;
    std::rewind(r.file);
    for (int c = std::fgetc(r.file); c != EOF; c = std::fgetc(r.file)) ends += c == '\n';
    rowNum = ends - 1;
    std::printf("RowNum is %d\n", rowNum);
    std::rewind(r.file);
    r.line = 1;
    cols.assign(static_cast<size_t>(names), ColCfg{});
    for (int i = 0; i < names; ++i) {
        const char* f = readCsvField(r);
        copyText(cols[static_cast<size_t>(i)].name, f, 64);
    }
    int types = 0;
    for (const char* f = readCsvField(r); f != nullptr; f = readCsvField(r)) {
        int type = 0;
        if (parseColType(f, type) < 0) {
            std::printf("unknown type\n");
            std::printf("col type is not allowed\n");
            return false;
        }
        if (types >= names) {
            std::printf("coltype num is not correct\n");
            return false;
        }
        cols[static_cast<size_t>(types++)].type = static_cast<uint16_t>(type);
        if (r.ended != r.separator) break;
    }
    if (types != names) {
        std::printf("coltype Num is not equal to colName Num\n");
        return false;
    }
    return true;
}

struct FileCloser {
    CsvReader& r;
    ~FileCloser() {
        if (r.file != nullptr) std::fclose(r.file);
    }
};

}  // namespace

ITable* importTable(const char* path) {
    CsvReader r;
    FileCloser closer{r};
    std::vector<ColCfg> cols;
    int rowNum = 0;
    if (!readHeader(path, r, cols, rowNum)) return nullptr;
    ITable* table = createTable();
    if (table == nullptr) return nullptr;
    if (!table->setTableAttr(TableAttr{static_cast<uint32_t>(rowNum > 0 ? rowNum : 0),
                                       static_cast<uint32_t>(cols.size()), cols.data()})) {
        std::printf("setTableAttr failed\n");
    }
    if (rowNum < 1) return table;
    for (;;) {
        for (size_t c = 0; c < cols.size(); ++c) {
            const char* f = readCsvField(r);
            if (f == nullptr && c == 0) return table;
            if (f == nullptr || f[0] == '\0') {
                std::printf("Input data is NULL in line %d\n", r.line + 1);
                destroyTable(table);
                return nullptr;
            }
            auto col = static_cast<uint32_t>(c);
            bool ok = true;
            switch (cols[c].type) {
                case 2:
                    ok = table->appendData(col, static_cast<int64_t>(std::atol(f)));
                    break;
                case 3:
                    ok = table->appendData(col, std::atof(f));
                    break;
                case 4:
                    ok = table->appendData(col, f);
                    break;
                case 18:
                    ok = table->appendData(col, std::atoi(f));
                    break;
                default: {
                    unsigned size = base64DecodedSize(f);
                    std::vector<uint8_t> buf(size, 0);
                    if (base64Decode(f, buf.data()) < 1)
                        std::printf("Decode failed Col:%d No blob data\n", static_cast<int>(c));
                    CPacket packet = makePacket(buf.data(), size);
                    ok = table->appendData(col, packet);
                    break;
                }
            }
            if (!ok) std::printf("append data failed %d\n", static_cast<int>(c));
            bool last = c + 1 == cols.size();
            if ((!last && r.ended != r.separator) || (last && r.ended == r.separator)) {
                std::printf("In line %d the colNum is not correct\n", r.line);
                destroyTable(table);
                return nullptr;
            }
        }
    }
}

ITable* importQueryTable(const char* path) {
    CsvReader r;
    FileCloser closer{r};
    std::vector<ColCfg> cols;
    int rowNum = 0;
    if (!readHeader(path, r, cols, rowNum)) return nullptr;
    if (rowNum <= 0) return nullptr;
    std::printf("import query table row:%d, col:%d\n", rowNum, static_cast<int>(cols.size()));
    ITable* table = createTable();
    if (table != nullptr &&
        !table->setTableAttr(TableAttr{static_cast<uint32_t>(rowNum),
                                       static_cast<uint32_t>(cols.size()), cols.data()})) {
        std::printf("setTableAttr failed\n");
    }
    return table;
}

int exportTable(const char* path, ITable* table) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::printf("open file failed\n");
        return -1;
    }
    int cols = table->getColNum();
    for (int c = 0; c < cols; ++c) {
        char name[64];
        if (table->getColName(static_cast<uint32_t>(c), name)) std::fprintf(f, "%s", name);
        std::fputs(c + 1 < cols ? "," : "\n", f);
    }
    for (int c = 0; c < cols; ++c) {
        switch (table->getColType(static_cast<uint32_t>(c))) {
            case 2:
                std::fputs("INT64", f);
                break;
            case 3:
                std::fputs("DOUBLE", f);
                break;
            case 4:
                std::fputs("STRING", f);
                break;
            case 5:
                std::fputs("BLOB", f);
                break;
            case 18:
                std::fputs("INT", f);
                break;
            default:
                break;
        }
        std::fputs(c + 1 < cols ? "," : "\n", f);
    }
    int rows = table->getDataRowNum();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            auto col = static_cast<uint32_t>(c);
            auto row = static_cast<uint32_t>(r);
            switch (table->getColType(col)) {
                case 2: {
                    int64_t v = 0;
                    table->getData(col, row, v);
                    std::fprintf(f, "%lld", static_cast<long long>(v));
                    break;
                }
                case 3: {
                    double v = 0;
                    table->getData(col, row, v);
                    std::fprintf(f, "%lf", v);
                    break;
                }
                case 4: {
                    const char* v = "";
                    table->getData(col, row, v);
                    std::fputs(v, f);
                    break;
                }
                case 18: {
                    int v = 0;
                    table->getData(col, row, v);
                    std::fprintf(f, "%d", v);
                    break;
                }
                case 5: {
                    const void* data = nullptr;
                    int n = table->getDataBuffer(col, row, data);
                    std::vector<char> text(base64EncodedSize(static_cast<unsigned>(n)));
                    base64Encode(static_cast<const uint8_t*>(data), static_cast<unsigned>(n),
                                 text.data());
                    std::fputs(text.data(), f);
                    break;
                }
                default:
                    break;
            }
            std::fputs(c + 1 < cols ? "," : "\n", f);
        }
    }
    std::fclose(f);
    return 1;
}

}  // namespace Zorvan::Database
