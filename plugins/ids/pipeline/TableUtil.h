// Debug text table: aligned columns, printed through StreamOutput to the log and an optional dump
// file.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace zvpipe {

class TableUtil {
public:
    TableUtil(const std::string& path = std::string(), int limit_kb = 0)
        : path_(path), limit_kb_(limit_kb) {}
    ~TableUtil();
    TableUtil(const TableUtil&) = delete;
    TableUtil& operator=(const TableUtil&) = delete;

    void SetTitle(const std::string& title) { title_ = title; }
    void SetHead(const std::string& head) { head_ = head; }
    void SetTail(const std::string& tail) { tail_ = tail; }
    void SetRowSeparator(bool on) { row_separator_ = on; }

    template <typename... Names>
    void SetHeader(const Names&... names) {
        (AddHeaderCell(ToCell(names)), ...);
    }
    template <typename... Values>
    void AddRow(const Values&... values) {
        AddRowCells(std::vector<std::string>{ToCell(values)...});
    }

    // Level 6 is logged whatever the level mask.
    std::string Print(int level = 6);
    bool printed() const { return printed_; }
    // False when the last Print could not write the dump file.
    bool written() const { return written_; }

private:
    static std::string ToCell(const std::string& s) { return s; }
    static std::string ToCell(const char* s) { return s ? s : ""; }
    template <typename I, typename = typename std::enable_if<std::is_arithmetic<I>::value>::type>
    static std::string ToCell(I v) {
        std::ostringstream os;
        os << +v;
        return os.str();
    }
    void Widen(size_t column, const std::string& cell);
    void AddHeaderCell(const std::string& name);
    void AddRowCells(std::vector<std::string> cells);

    std::string path_;
    int limit_kb_;
    std::string head_, tail_, title_;
    std::vector<std::string> header_;
    std::map<size_t, int> widths_;
    std::map<size_t, std::vector<std::string>> rows_;
    int total_width_ = 0;
    bool printed_ = false;
    bool written_ = true;
    bool row_separator_ = false;
};

}  // namespace zvpipe
