// The comma-separated file of a record list: which record keys are its columns and under which
// titles, the tables between stored values and the texts of the file, and the checks a cell of
// the file passes before it becomes a record member. Made from the product definition and the
// current language each time a file is written or read, so a language change is followed.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Zorvan {
namespace Intelli {

// Why a cell or a record of a file was refused (the reasons of FileImportData).
struct CellFailure {
    uint32_t reason = 0;
    uint32_t limit = 0;      // reason 5
    std::string timeFormat;  // reason 4
};

class CRecordFileLayout {
public:
    // The layout of a list's file; lists other than the plate lists and "TrafficFlow" have no
    // columns.
    explicit CRecordFileLayout(const std::string& listName);

    // Record keys of the columns, in ascending byte order.
    const std::vector<std::string>& keys() const { return m_keys; }
    // The title text of a key's column in the current language.
    std::string titleText(const std::string& key) const;
    // An older title that a file may carry instead; empty when there is none.
    std::string oldTitle(const std::string& key) const;
    // The head line without its line end: the titles joined by ",".
    std::string headLine() const;

    // Key -> title key, as the list's schema tells it.
    const Json::Value& titles() const { return m_titles; }

    // The file text of a stored member; empty for a value the file has no text for.
    std::string cellText(const std::string& key, const Json::Value& value) const;
    // Reads a cell into record[key]; false with the failure when the cell is refused.
    bool readCell(const std::string& key, const std::string& text, Json::Value& record,
                  CellFailure& failure) const;
    // Checks that span cells of one record (the end of a validity after its begin).
    bool checkRecord(const Json::Value& record) const;
    // The first column of a record that the list's file cannot carry, with why in `why`: a cell
    // that would hold the separator or a line end (the cells are not quoted, so the row could
    // not be read back), or a value of a column with a value table that the table has no text
    // for (its cell would be empty, and the value read back empty). Empty when every column is
    // carried.
    std::string uncarriedMember(const Json::Value& record, std::string* why = nullptr) const;

    // A time cell in one of the accepted forms, from 2000-01-01 00:00:00 to 2038-01-01 00:00:00
    // inclusive and with no field out of range; text becomes "yyyy-MM-dd HH:mm:ss". Forms 0-3:
    // "y-m-d H:M:S", "y-m-d H:M", "y/m/d H:M:S", "y/m/d H:M"; form 4: "a/b/c H:M" or "a-b-c H:M"
    // in the date order of the time formatting.
    static bool checkTimeValid(int form, std::string& text);

    // The authority names and their bit pairs in "AuthorityMask" (index i: bits 2i and 2i+1).
    static const std::vector<std::string>& authorities();
    // "AuthorityList" of booleans -> "AuthorityMask", and back (rows read from the table).
    static void encodeAuthority(Json::Value& record);
    static void decodeAuthority(Json::Value& row);

private:
    bool plateList() const;
    bool checkText(const std::string& key, std::string& text, CellFailure& failure) const;

    typedef std::map<std::string, std::string> TextTable;
    const TextTable* table(const std::map<std::string, TextTable>& tables,
                           const std::string& key) const;

    std::string m_listName;
    Json::Value m_titles;                         // key -> title key
    std::map<std::string, TextTable> m_toText;    // key -> stored value -> file text
    std::map<std::string, TextTable> m_toStored;  // key -> file text -> first stored value
    std::vector<std::string> m_keys;
    Json::Value m_oldTitles;  // key -> older title text
};

// The value tables of every list (stored value -> file text); "ControlledType" follows the
// product definition.
Json::Value recordValueTables();

}  // namespace Intelli
}  // namespace Zorvan
