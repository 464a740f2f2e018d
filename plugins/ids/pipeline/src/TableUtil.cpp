/*
 * Collects a title, a header and rows as text cells and prints them as a table whose columns widen
 * as cells arrive. Print returns the text and also writes it through StreamOutput; the destructor
 * prints a table that was not printed before.
 */
#include "plugins/ids/pipeline/TableUtil.h"

#include "plugins/ids/pipeline/StreamOutput.h"

namespace zvpipe {

TableUtil::~TableUtil() {
    if (!printed_) Print(6);
}

// A column is always wider than its cells: L rounded down to even, plus 2.
void TableUtil::Widen(size_t column, const std::string& cell) {
    // A cell of 5 gives width 6 and one of 6 gives 8; a later cell of 4 leaves the 8 in place.
    const int len = (int)cell.size();
    auto it = widths_.find(column);
    if (it == widths_.end() || it->second <= len) widths_[column] = len / 2 * 2 + 2;
}

void TableUtil::AddHeaderCell(const std::string& name) {
    Widen(header_.size(), name);
    header_.push_back(name);
}

void TableUtil::AddRowCells(std::vector<std::string> cells) {
    for (size_t i = 0; i < cells.size(); ++i) Widen(i, cells[i]);
    const size_t index = rows_.size();
    rows_[index] = std::move(cells);
}

static void Pad(std::ostringstream& os, const std::string& text, int width) {
    os << text;
    for (int i = (int)text.size(); i < width; ++i) os << ' ';
}

std::string TableUtil::Print(int level) {
    printed_ = true;
    if (total_width_ == 0) {
        // The left edge takes 3 and the bar after a column 2. Headers "id" and "name" are 4 and 6
        // wide, so the total is 3 + 6 + 8 = 17; the title then gets 17 - 5 = 12.
        total_width_ = 3;
        for (size_t i = 0; i < header_.size(); ++i) total_width_ += widths_[i] + 2;
    }
    std::ostringstream os;
    const std::string rule =
        " " + std::string(total_width_ > 2 ? total_width_ - 2 : 0, '-') + " \n";
    auto line = [&](const std::vector<std::string>& cells) {
        os << " | ";
        for (size_t i = 0; i < cells.size(); ++i) {
            Pad(os, cells[i], widths_[i]);
            os << "| ";
        }
        os << '\n';
    };
    if (!head_.empty()) os << head_ << '\n';
    os << rule << " | ";
    Pad(os, title_, total_width_ - 5);
    os << "| \n" << rule;
    line(header_);
    os << rule;
    for (const auto& row : rows_) {
        line(row.second);
        if (row_separator_) os << rule;
    }
    if (!row_separator_) os << rule;
    if (!tail_.empty()) os << tail_ << '\n';
    const std::string text = os.str();
    written_ = StreamOutput(text, path_, limit_kb_ > 0 ? (uint64_t)limit_kb_ : 0, 0, level) == 0;
    return text;
}

}  // namespace zvpipe
