// Record files: their columns and cells, export and import in both encodings, the replacement of
// a list by a file, and the encrypted form.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <openssl/evp.h>
#include <sys/stat.h>

#include "app/business/plateList/RecordFileCipher.h"
#include "app/business/plateList/RecordFileLayout.h"
#include "app/business/plateList/RecordUpdaterComprehensive.h"
#include "app/business/plateList/test/PlateListTestEnv.h"
#include "app/config/AppDefinition.h"
#include "app/framework/Locales.h"
#include "app/infra/EncryptHandler.h"
#include "shared/base/TextConvert.h"

using namespace platelist_test;
using Zorvan::Intelli::CellFailure;
using Zorvan::Intelli::CRecordFileLayout;
using Zorvan::Intelli::CRecordUpdaterV2;
using Zorvan::Manager::FileImportData;
using Zorvan::Manager::RecordFileEncryptInfo;

namespace {

// The black list's columns without translations: BeginTime, CancelTime, ControlledType,
// MasterOfCar, PlateColor, PlateNumber, PlateType, VehicleColor, VehicleType.
const char kBlackHead[] =
    "StartTime,EndTime,ivs.ControlledType,ivs.CarOwner,ivs.PlateColor,ivs.LicensePlateNo,ivs."
    "PlateType,"
    "ivs.CarColor,ivs.VehicleTypeTitle";

std::string blackLine(const std::string& plate, const std::string& colour = "6") {
    return "2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner," + colour + "," + plate + ",7,Q,36";
}

std::string file(const std::vector<std::string>& lines, bool bom = true) {
    std::string text = bom ? "\xEF\xBB\xBF" : "";
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

RecordFileEncryptInfo keyOf(const char* key, const char* scheme = "AES") {
    RecordFileEncryptInfo info{};
    std::strncpy(info.scheme, scheme, sizeof info.scheme);
    std::strncpy(info.key, key, sizeof info.key);
    return info;
}

class PlateList_File : public PlateListTest {
protected:
    // Imports the text as "/mnt/appdata/anpr2.0/<name>"; the import's record afterwards.
    bool importText(CRecordUpdaterV2& list, const std::string& text, FileImportData& data,
                    const std::string& name = "in.csv", const char* code = "utf-8") {
        writeFile("/mnt/appdata/anpr2.0/" + name, text);
        uint32_t count = 0;
        bool ok = list.importFile(("/mnt/appdata/anpr2.0/" + name).c_str(), "CSV", code, count);
        list.getFileImportData(data);
        return ok;
    }
    std::string rows(const std::string& list) {
        return scalar(
            list,
            "select group_concat(r, '|') from (select PlateNumber || ',' || PlateColor || ',' || "
            "VehicleColor || ',' || BeginTime || ',' || CancelTime || ',' || ControlledType || ',' "
            "|| MasterOfCar as r from " +
                list + " order by PlateNumber)");
    }
    // The language is the process's: the guard leaves it without translations at the case's end.
    struct PlainLanguage {
        PlainLanguage() = default;
        PlainLanguage(const PlainLanguage&) = delete;
        PlainLanguage& operator=(const PlainLanguage&) = delete;
        ~PlainLanguage() { Zorvan::Manager::CLocales::instance()->SetLanguage("Plain"); }
    };
    // Takes on English with the given texts (a plain language beside it) as the process's
    // language.
    [[nodiscard]] PlainLanguage useEnglish(const std::string& englishText) {
        writeFile("/app/web/lang/English.txt", englishText);
        writeFile("/app/web/lang/Plain.txt", "\xEF\xBB\xBF{}");
        platform(bothLists(), Json::Value(), parse(R"({"Languages": ["English", "Plain"]})"));
        Zorvan::Manager::CLocales::instance()->config(Json::Value());
        return PlainLanguage{};
    }
};

}  // namespace

TEST_F(PlateList_File, exportWritesTheHeadAndOneLinePerRow) {
    lists();
    uint32_t count = 9;
    ASSERT_TRUE(black().exportFile("/mnt/appdata/anpr2.0/empty.csv", "csv", "utf-8", count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/empty.csv"),
              std::string("\xEF\xBB\xBF") + kBlackHead + "\n");
    EXPECT_FALSE(black().exportFile("/mnt/appdata/anpr2.0/x.csv", "csv", "UTF-8", count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorParamsInvalid);
    // A pipe under the name is refused at once instead of waiting for a reader; the list can be
    // changed afterwards.
    ASSERT_EQ(::mkfifo((root() + "/mnt/appdata/anpr2.0/pipe.csv").c_str(), 0600), 0);
    EXPECT_FALSE(black().exportFile("/mnt/appdata/anpr2.0/pipe.csv", "csv", "utf-8", count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorParamsInvalid);
    uint32_t recNo = 0;
    ASSERT_TRUE(black().insert(parse(R"({"PlateNumber": "P1"})"), recNo));
    ASSERT_TRUE(black().clear());

    Json::Value record =
        parse(R"({"PlateNumber": "A1", "PlateColor": "Blue", "VehicleColor": "DarkGreen",
                                   "PlateType": "NoSuchType", "BeginTime": "2021-01-01 00:00:00"})");
    uint32_t n = 0;
    // A value that its column's table has no text for would be exported as an empty cell and
    // read back empty: it is refused where it comes in.
    EXPECT_FALSE(black().insert(record, n));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorFormInfo);
    record["PlateType"] = "Police";
    ASSERT_TRUE(black().insert(record, n));
    // A list written before holds such a value: its cell stays empty.
    ASSERT_TRUE(execute(
        "TrafficBlackList",
        "update TrafficBlackList set PlateType = 'NoSuchType' where RecNo = " + std::to_string(n)));
    ASSERT_TRUE(black().exportFile("/mnt/appdata/anpr2.0/one.csv", "csv", "GB2312", count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/one.csv"),
              std::string(kBlackHead) + "\n2021-01-01 00:00:00,,,,6,A1,,Q,\n");
}

// Exports queued for a worker: the state tells how the last one ended, and an export by
// condition writes the matching rows only.
TEST_F(PlateList_File, queuedExportsTellTheirEnd) {
    lists();
    uint32_t n = 0;
    for (const char* p : {"K1", "K2", "K3"})
        ASSERT_TRUE(black().insert(parse(std::string(R"({"PlateNumber": ")") + p +
                                         R"(", "BeginTime": "2021-01-01 00:00:00"})"),
                                   n));
    auto finished = [this] {
        uint32_t state = 2;
        for (int i = 0; i < 500 && state == 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            black().getFileExportState(state);
        }
        return state;
    };
    finished();  // an export an earlier case left queued ends first
    // The folder the list's updater made when it was constructed, on this case's camera.
    std::filesystem::create_directories(root() + "/mnt/appdata/anpr2.0");
    struct Case {
        const char* path;
        const char* code;
        const char* condition;
        uint32_t state;
        const char* lines;  // after the head line; null: no file
    } cases[] = {
        {"/mnt/appdata/anpr2.0/all.csv", "utf-8", nullptr, 0,
         "2021-01-01 00:00:00,,,,,K1,,,\n2021-01-01 00:00:00,,,,,K2,,,\n"
         "2021-01-01 00:00:00,,,,,K3,,,\n"},
        {"/mnt/appdata/anpr2.0/some.csv", "utf-8", R"({"PlateNumber": ["||", "K1", "K3"]})", 0,
         "2021-01-01 00:00:00,,,,,K1,,,\n2021-01-01 00:00:00,,,,,K3,,,\n"},
        {"/mnt/appdata/anpr2.0/upper.csv", "UTF-8", nullptr, 1, nullptr},
        {"/etc/outside.csv", "utf-8", nullptr, 1, nullptr},
        // A condition the list refuses fails the export; it does not read as finished.
        {"/mnt/appdata/anpr2.0/bad.csv", "utf-8", R"({"PlateNumber = '' OR 1=1 --": 1})", 1,
         nullptr},
    };
    for (const Case& c : cases) {
        const bool queued = c.condition != nullptr ? black().exportFileAsyncByCondition(
                                                         c.path, "csv", c.code, parse(c.condition))
                                                   : black().exportFileAsync(c.path, "csv", c.code);
        EXPECT_TRUE(queued) << c.path;
        EXPECT_EQ(finished(), c.state) << c.path;
        if (c.lines == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(root() + c.path)) << c.path;
            continue;
        }
        EXPECT_EQ(readFile(c.path), std::string("\xEF\xBB\xBF") + kBlackHead + "\n" + c.lines)
            << c.path;
    }
}

// 1000 good lines and three bad ones (a cell missing, a colour not in its table, a 25-byte
// plate): the good ones replace the list, the result tells the last failure.
TEST_F(PlateList_File, importReplacesTheListAndReportsEveryBadLine) {
    lists();
    uint32_t n = 0;
    ASSERT_TRUE(black().insert(parse(R"({"PlateNumber": "OLD"})"), n));
    std::vector<std::string> lines = {kBlackHead};
    for (int i = 0; i < 1000; ++i) lines.push_back(blackLine("P" + std::to_string(i)));
    lines.insert(lines.begin() + 10, "2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner,6,SHORT,7,Q");
    lines.insert(lines.begin() + 500, blackLine("COLOUR", "99"));
    lines.push_back(blackLine(std::string(25, 'L')));
    FileImportData data{};
    ASSERT_TRUE(importText(black(), file(lines), data));
    EXPECT_EQ(data.state, 3u);  // done, with lines that broke the format
    EXPECT_EQ(data.succCount, 1000u);
    EXPECT_EQ(data.failCount, 3u);
    EXPECT_EQ(data.failedReson, 5u);
    EXPECT_EQ(data.failedRowNo, 1003u);
    EXPECT_EQ(data.failedColNo, 6u);
    EXPECT_EQ(data.valueLimitedTip, 24u);
    EXPECT_EQ(scalar("TrafficBlackList", "select count(*) from TrafficBlackList"), "1000");
    EXPECT_EQ(scalar("TrafficBlackList",
                     "select count(*) from TrafficBlackList where PlateNumber = 'OLD'"),
              "0");
    EXPECT_EQ(scalar("TrafficBlackList",
                     "select PlateColor || VehicleColor || ControlledType || PlateType || "
                     "VehicleType from TrafficBlackList where PlateNumber = 'P7'"),
              "BlueDarkGreenBrigandageCarNormalSaloonCar");

    // Each bad kind alone, with its reason.
    struct Case {
        std::string line;
        uint32_t reason, column;
    } cases[] = {
        {"2021-01-01 00:00:00,2,Owner,6,X1,7,Q,36", 8, 0},
        {blackLine("X2", "99"), 6, 5},
        {blackLine(std::string(25, 'X')), 5, 6},
        {"2021-02-30 00:00:00,2030-01-01 00:00:00,2,Owner,6,X3,7,Q,36", 5, 1},
        {"2022-01-02 00:00:00,2022-01-01 00:00:00,2,Owner,6,X4,7,Q,36", 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(importText(black(), file({kBlackHead, blackLine("OK"), c.line}), data))
            << c.line;
        EXPECT_EQ(data.failedReson, c.reason) << c.line;
        EXPECT_EQ(data.failedRowNo, c.reason == 0 ? 0u : 2u) << c.line;
        EXPECT_EQ(data.failedColNo, c.column) << c.line;
        EXPECT_EQ(data.succCount, 1u);
        EXPECT_EQ(data.failCount, 1u);
        EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"OK"}));
    }
    // Columns in another order are matched by their titles; a failing cell is told by its
    // place in the file.
    const std::string reordered =
        "ivs.LicensePlateNo,StartTime,EndTime,ivs.ControlledType,ivs.CarOwner,ivs.PlateColor,"
        "ivs.PlateType,ivs.CarColor,ivs.VehicleTypeTitle";
    ASSERT_TRUE(
        importText(black(),
                   file({reordered, "OK2,2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner,6,7,Q,36",
                         "X5,2021-01-01 00:00:00,2030-01-01 00:00:00,2,Owner,99,7,Q,36"}),
                   data));
    EXPECT_EQ(data.failedReson, 6u);
    EXPECT_EQ(data.failedRowNo, 2u);
    EXPECT_EQ(data.failedColNo, 6u);
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"OK2"}));
    EXPECT_EQ(scalar("TrafficBlackList", "select PlateColor || MasterOfCar from TrafficBlackList"),
              "BlueOwner");
}

TEST_F(PlateList_File, exportedFilesImportToTheSameRecords) {
    lists();
    Json::Value records = parse(R"([
        {"PlateNumber": "\u4eacA12345", "PlateColor": "Yellow", "VehicleColor": "Silver", "MasterOfCar": "\u738b\u4e94",
         "BeginTime": "2021-03-05 08:07:00", "CancelTime": "2031-03-05 08:07:00", "ControlledType": "Other",
         "PlateType": "Police", "VehicleType": "Taxi"},
        {"PlateNumber": "B2", "PlateColor": "Green", "VehicleColor": "White", "MasterOfCar": "Li",
         "BeginTime": "2020-01-01 00:00:00", "CancelTime": "2020-01-01 00:00:00", "ControlledType": "Breaking",
         "PlateType": "Armed", "VehicleType": "Bus"}])");
    for (const Json::Value& r : records) {
        uint32_t n = 0;
        ASSERT_TRUE(black().insert(r, n));
    }
    const std::string before = rows("TrafficBlackList");
    for (const char* code : {"utf-8", "GB2312"}) {
        uint32_t count = 0;
        ASSERT_TRUE(black().exportFile("/mnt/appdata/anpr2.0/all.csv", "csv", code, count)) << code;
        EXPECT_EQ(count, 2u);
        const std::string text = readFile("/mnt/appdata/anpr2.0/all.csv");
        // GBK text carries the plate in two bytes per Chinese character and no mark.
        EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF") == 0, std::string(code) == "utf-8");
        EXPECT_EQ(text.find("\xE4\xBA\xAC") != std::string::npos, std::string(code) == "utf-8");
        ASSERT_TRUE(black().clear());
        uint32_t imported = 0;
        ASSERT_TRUE(black().importFile("/mnt/appdata/anpr2.0/all.csv", "csv", code, imported))
            << code;
        EXPECT_EQ(imported, 2u);
        EXPECT_EQ(rows("TrafficBlackList"), before) << code;
    }

    // Rows with optional values left out: their cells are written empty and read back empty.
    ASSERT_TRUE(black().clear());
    for (const char* r :
         {R"({"PlateNumber": "OLD00", "PlateColor": "Blue", "VehicleColor": "White",
                             "MasterOfCar": "Ann", "BeginTime": "2021-03-05 08:07:00",
                             "CancelTime": "2031-03-05 08:07:00", "PlateType": "OfficialCar",
                             "VehicleType": "Taxi"})",
          R"({"PlateNumber": "A1", "PlateColor": "Blue", "VehicleColor": "DarkGreen",
                             "BeginTime": "2021-01-01 00:00:00"})"}) {
        uint32_t n = 0;
        ASSERT_TRUE(black().insert(parse(r), n));
    }
    // Every column as SQL text, so that an empty text and a missing value differ.
    auto quoted = [this] {
        return scalar("TrafficBlackList",
                      "select group_concat(r, '|') from (select quote(PlateNumber) || "
                      "quote(PlateColor) || quote(VehicleColor) || quote(BeginTime) || "
                      "quote(CancelTime) || quote(ControlledType) || quote(MasterOfCar) || "
                      "quote(PlateType) || quote(VehicleType) as r from TrafficBlackList order "
                      "by PlateNumber)");
    };
    const std::string sparse = quoted();
    for (const char* code : {"utf-8", "GB2312"}) {
        uint32_t count = 0;
        ASSERT_TRUE(black().exportFile("/mnt/appdata/anpr2.0/sparse.csv", "csv", code, count));
        ASSERT_EQ(count, 2u);
        ASSERT_NE(readFile("/mnt/appdata/anpr2.0/sparse.csv").find(",,Ann,"), std::string::npos);
        ASSERT_TRUE(black().clear());
        FileImportData data{};
        uint32_t imported = 0;
        const bool ok =
            black().importFile("/mnt/appdata/anpr2.0/sparse.csv", "csv", code, imported);
        black().getFileImportData(data);
        EXPECT_TRUE(ok) << code << ": reason " << data.failedReson << " at line "
                        << data.failedRowNo << " column " << data.failedColNo;
        EXPECT_EQ(imported, 2u) << code;
        EXPECT_EQ(data.state, 0u) << code;
        EXPECT_EQ(quoted(), sparse) << code;
    }

    // A GBK file written elsewhere, tab-separated, its columns in another order, CRLF line ends.
    std::string head =
        "ivs.LicensePlateNo\tStartTime\tEndTime\tivs.ControlledType\tivs.CarOwner\tivs.PlateColor\t"
        "ivs.PlateType\tivs.CarColor\tivs.VehicleTypeTitle";
    std::string line = utf8ToGbk(
        "\xE6\xB2\xAA"
        "C888\t2021/3/5 8:07\t2031-01-01 00:00\t1\t\xE5\xBC\xA0\t2\t3\tA\t4");
    FileImportData data{};
    ASSERT_TRUE(importText(black(), head + "\r\n" + line + "\r\n", data, "gbk.csv", "GB2312"));
    EXPECT_EQ(data.succCount, 1u);
    EXPECT_EQ(
        scalar("TrafficBlackList",
               "select PlateNumber || '|' || BeginTime || '|' || CancelTime || '|' || MasterOfCar "
               "from TrafficBlackList"),
        "\xE6\xB2\xAA"
        "C888|2021-03-05 08:07:00|2031-01-01 00:00:00|\xE5\xBC\xA0");
}

// The file's cells are not quoted: a text holding the separator or a line end could be written
// but not read back, so it is refused where it would come in, with the file's cell error; every
// other text, quotes and tabs included, goes through an export and its import unchanged.
TEST_F(PlateList_File, textsTheFileCannotCarryAreRefusedAndTheRestReadBack) {
    lists();
    const std::string kept = "O'Brien \"Q\"\tJr";
    Json::Value record = parse(R"({"PlateNumber": "K1"})");
    record["MasterOfCar"] = kept;
    uint32_t keptRow = 0;
    ASSERT_TRUE(black().insert(record, keptRow));
    const int cellError = Zorvan::Manager::managerErrorFormInfo;

    std::vector<std::string> good = {"K1"};
    int k = 0;
    for (const std::string owner : {"O,Brien \"Q\"", "two\nlines", "cr\rend"}) {
        Json::Value bad = parse(R"({"PlateNumber": "R1"})");
        bad["MasterOfCar"] = owner;
        uint32_t n = 0;
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(black().insert(bad, n)) << owner;
        EXPECT_EQ(Zorvan::Infra::getLastError(), cellError) << owner;

        Json::Value change(Json::objectValue);
        change["MasterOfCar"] = owner;
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(black().update(keptRow, change)) << owner;
        EXPECT_EQ(Zorvan::Infra::getLastError(), cellError) << owner;

        // In a batch only the refused record is left out.
        Json::Value batch(Json::arrayValue);
        batch.append(parse(R"({"PlateNumber": "G)" + std::to_string(++k) + R"("})"));
        batch.append(bad);
        good.push_back(batch[0]["PlateNumber"].asString());
        EXPECT_FALSE(black().import(batch)) << owner;
        EXPECT_EQ(Zorvan::Infra::getLastError(), cellError) << owner;
        // (A validity of its own: the batch's default end, 2100, lies past what a file holds.)
        batch[0]["PlateNumber"] = "G" + std::to_string(++k);
        batch[0]["BeginTime"] = "2021-01-01 00:00:00";
        batch[0]["CancelTime"] = "2030-01-01 00:00:00";
        good.push_back(batch[0]["PlateNumber"].asString());
        Json::Value result;
        EXPECT_FALSE(black().import2(batch, result)) << owner;
        EXPECT_EQ(compact(result["FailCodes"]), "[0," + std::to_string(cellError) + "]") << owner;
    }
    EXPECT_EQ(plates("TrafficBlackList"), good);
    EXPECT_EQ(scalar("TrafficBlackList",
                     "select MasterOfCar from TrafficBlackList where PlateNumber = 'K1'"),
              kept);

    // The kept row is written as it is stored and reads back the same, byte for byte.
    uint32_t count = 0;
    ASSERT_TRUE(black().exportFile("/mnt/appdata/anpr2.0/kept.csv", "csv", "utf-8", count));
    const std::string text = readFile("/mnt/appdata/anpr2.0/kept.csv");
    EXPECT_NE(text.find("\n,,," + kept + ",,K1,"), std::string::npos) << text;
    FileImportData data{};
    ASSERT_TRUE(importText(black(), text, data));
    EXPECT_EQ(data.succCount, good.size());
    EXPECT_EQ(data.failCount, 0u);
    EXPECT_EQ(scalar("TrafficBlackList",
                     "select MasterOfCar from TrafficBlackList where PlateNumber = 'K1'"),
              kept);
    ASSERT_TRUE(black().exportFile("/mnt/appdata/anpr2.0/again.csv", "csv", "utf-8", count));
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/again.csv"), text);
}

// What cannot be read leaves the list as it was; a file of only its head line empties it.
TEST_F(PlateList_File, importsThatCannotBeReadKeepTheList) {
    lists();
    uint32_t n = 0;
    ASSERT_TRUE(black().insert(parse(R"({"PlateNumber": "KEEP"})"), n));
    FileImportData data{};
    std::string misspelt = kBlackHead;
    misspelt.replace(misspelt.find("EndTime"), 7, "EndTme");
    EXPECT_FALSE(importText(black(), file({misspelt, blackLine("X")}), data));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorFormHeadKeys);
    EXPECT_EQ(data.failedReson, 9u);
    // One title more than the list has columns: the head does not match either.
    EXPECT_FALSE(importText(
        black(), file({std::string(kBlackHead) + ",Extra", blackLine("X") + ",E"}), data));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorFormHeadKeys);
    EXPECT_EQ(data.failedReson, 9u);
    EXPECT_FALSE(importText(
        black(), file({kBlackHead, blackLine("X", "99"), blackLine(std::string(30, 'Y'))}), data));
    EXPECT_EQ(data.state, 3u);
    EXPECT_EQ(data.failCount, 2u);
    uint32_t state = 0;
    ASSERT_TRUE(black().getFileImportState(state));
    EXPECT_EQ(state, 2u);  // no line taken, the last one not empty: failed
    EXPECT_FALSE(importText(black(), "", data));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorGetsFile);
    uint32_t count = 0;
    EXPECT_FALSE(black().importFile("/mnt/appdata/anpr2.0/missing.csv", "csv", "utf-8", count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorOpenFile);
    // A missing encrypted file fails where it is decrypted.
    EXPECT_FALSE(black().importFileEncrypt("/mnt/appdata/anpr2.0/missing.csv", "csv", "utf-8",
                                           keyOf("k"), count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorCipher);
    // A pipe under a file name is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo((root() + "/mnt/appdata/anpr2.0/pipe.csv").c_str(), 0600), 0);
    EXPECT_FALSE(black().importFile("/mnt/appdata/anpr2.0/pipe.csv", "csv", "utf-8", count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorOpenFile);
    EXPECT_FALSE(black().importFile("/mnt/appdata/../etc/passwd.csv", "csv", "utf-8", count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorParamsInvalid);
    EXPECT_FALSE(black().importFile("/mnt/appdata2/in.csv", "csv", "utf-8", count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorParamsInvalid);
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"KEEP"}));
    // The file's own name does not matter, only where it lies.
    ASSERT_TRUE(importText(black(), file({kBlackHead, blackLine("TXT")}), data, "list.txt"));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"TXT"}));

    ASSERT_TRUE(importText(black(), file({kBlackHead}), data));
    EXPECT_EQ(data.state, 0u);
    ASSERT_TRUE(black().getFileImportState(state));
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(data.succCount, 0u);
    EXPECT_TRUE(plates("TrafficBlackList").empty());
}

// While a list imports (its announcement runs inside the import), it is neither searched nor
// changed, and no other import starts; another list still changes.
TEST_F(PlateList_File, anImportHoldsOffItsListAndOtherImports) {
    lists();
    uint32_t n = 0;
    ASSERT_TRUE(red().insert(parse(R"({"PlateNumber": "R1"})"), n));
    struct During {
        CRecordUpdaterV2* red = nullptr;
        CRecordUpdaterV2* black = nullptr;
        int finder = 0, otherImport = 0, change = 0, exportCode = 0;
        int pageCode = 0, seekCode = 0, sizeCode = 0;
        uint32_t seekFound = 0;
        bool page = true, seek = true, size = true, exported = true, inserted = true;
        Json::Value switched;
        void onOperation(const char* operation, const Json::Value&) {
            if (std::strcmp(operation, "Import") != 0) return;
            // The search opened before the import is not read while it runs.
            uint32_t found = 0;
            Json::Value rows;
            Zorvan::Infra::setLastError(0);
            page = red->doFind(5, found, rows);
            pageCode = Zorvan::Infra::getLastError();
            Zorvan::Infra::setLastError(0);
            seek = red->doSeekFind(0, 5, found, rows);
            seekCode = Zorvan::Infra::getLastError();
            seekFound = found;
            uint64_t total = 0;
            Zorvan::Infra::setLastError(0);
            size = red->getQuerySize(total);
            sizeCode = Zorvan::Infra::getLastError();
            Zorvan::Infra::setLastError(0);
            red->startFind(Json::Value(Json::objectValue));
            finder = Zorvan::Infra::getLastError();
            uint32_t count = 0;
            black->importFile("/mnt/appdata/anpr2.0/in.csv", "csv", "utf-8", count);
            otherImport = Zorvan::Infra::getLastError();
            inserted = red->insert(parse(R"({"PlateNumber": "R9"})"), count);
            change = Zorvan::Infra::getLastError();
            Zorvan::Infra::setLastError(0);
            exported = red->exportFile("/mnt/appdata/anpr2.0/out.csv", "csv", "utf-8", count);
            exportCode = Zorvan::Infra::getLastError();
            Zorvan::Intelli::CRecordUpdaterComprehensive::instance()->blockAllowRoleSwitch(
                parse(R"([{"PlateNumber": "R1", "Action": 1}])"), switched);
        }
    } during;
    during.red = &red();
    during.black = &black();
    Zorvan::Manager::IRecordUpdater::OpProc proc(&During::onOperation, &during);
    ASSERT_TRUE(red().attachOpDbs(proc));
    std::string head =
        "StartTime,EndTime,ivs.CarOwner,ivs.LicensePlateNo,ivs.PlateColor,ivs.PlateType,"
        "ivs.CarColor,ivs.VehicleTypeTitle,sys.Authority,Department,TelephoneNumber,CardNo";
    writeFile("/mnt/appdata/anpr2.0/red.csv",
              file({head,
                    "2021-01-01 00:00:00,2030-01-01 "
                    "00:00:00,Wang,R1,6,7,Q,36,manager.authority_OpenGate,D,1,C"}));
    uint32_t count = 0;
    ASSERT_TRUE(red().startFind(Json::Value(Json::objectValue)));
    ASSERT_TRUE(red().importFile("/mnt/appdata/anpr2.0/red.csv", "csv", "utf-8", count));
    red().detachOpDbs(proc);
    EXPECT_FALSE(during.page);
    EXPECT_EQ(during.pageCode, Zorvan::Manager::managerErrorFileImporting);
    EXPECT_FALSE(during.seek);
    EXPECT_EQ(during.seekCode, Zorvan::Manager::managerErrorFileImporting);
    EXPECT_EQ(during.seekFound, 1u) << "the seek still reads, it only answers false";
    EXPECT_FALSE(during.size);
    EXPECT_EQ(during.sizeCode, Zorvan::Manager::managerErrorFileImporting);
    EXPECT_EQ(during.finder, Zorvan::Manager::managerErrorFileImporting);
    EXPECT_EQ(during.otherImport, Zorvan::Manager::managerErrorFileImporting);
    EXPECT_EQ(during.change, Zorvan::Manager::managerErrorFileImporting);
    EXPECT_FALSE(during.inserted);
    EXPECT_EQ(during.exportCode, Zorvan::Manager::managerErrorFileImporting);
    EXPECT_FALSE(during.exported);
    EXPECT_FALSE(std::filesystem::exists(root() + "/mnt/appdata/anpr2.0/out.csv"));
    // Blocking R1: it goes into the black list, the removal from the importing red list fails.
    EXPECT_EQ(compact(during.switched), R"({"FailCodes":[285278236],"FailCount":1})");
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(scalar("TrafficRedList",
                     "select AuthorityMask || DepartMent || CardID from TrafficRedList"),
              "3DC");
    ASSERT_TRUE(red().startFind(Json::Value(Json::objectValue)));
}

TEST_F(PlateList_File, encryptedFilesKeepTheirFormAndKey) {
    lists();
    std::string encrypted, plain;
    RecordFileEncryptInfo key = keyOf("secret");
    ASSERT_TRUE(Zorvan::Intelli::encryptRecordData("", key, encrypted));
    EXPECT_EQ(encrypted.size(), 9u + 48u);
    EXPECT_EQ(encrypted.substr(0, 9), std::string("MWPZFIES\x01", 9));
    ASSERT_TRUE(Zorvan::Intelli::decryptRecordData(encrypted, key, plain));
    EXPECT_EQ(plain, "");
    ASSERT_TRUE(Zorvan::Intelli::encryptRecordData("elevenbytes", key, encrypted));
    EXPECT_EQ(encrypted.size(), 9u + 64u);
    ASSERT_TRUE(Zorvan::Intelli::decryptRecordData(encrypted, key, plain));
    EXPECT_EQ(plain, "elevenbytes");
    EXPECT_FALSE(Zorvan::Intelli::decryptRecordData(encrypted, keyOf("other"), plain));
    // A file of another format version, or whose content does not match its digest, is refused.
    std::string version = encrypted;
    version[8] = 2;
    EXPECT_FALSE(Zorvan::Intelli::decryptRecordData(version, key, plain));
    std::string tampered = encrypted;
    tampered[9 + 16] ^= 1;  // the second block: part of the digest, the length stays
    EXPECT_FALSE(Zorvan::Intelli::decryptRecordData(tampered, key, plain));
    EXPECT_FALSE(Zorvan::Intelli::encryptRecordData("x", keyOf("secret", "aes"), encrypted));
    unsigned char aesKey[33] = {};
    ASSERT_TRUE(Zorvan::Intelli::allocKey(aesKey, 32, "secret", 6));
    EXPECT_EQ(std::count(aesKey + 24, aesKey + 33, 0), 9);  // 24 characters and zeros
    // The key is characters 9 to 32 of the derivation.
    char derived[33] = {};
    ASSERT_EQ(recordKeyDigest(derived, sizeof derived, "secret", 6, 0), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(aesKey), 24), std::string(derived + 8, 24));
    unsigned char block[32], back[32];
    ASSERT_EQ(Zorvan::Intelli::aes_encode(aesKey, 256, 11,
                                          reinterpret_cast<const unsigned char*>("elevenbytes"),
                                          block, sizeof block),
              16);
    ASSERT_EQ(Zorvan::Intelli::aes_decode(aesKey, 256, 16, block, back, sizeof back), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 11), "elevenbytes");
    EXPECT_EQ(Zorvan::Intelli::aes_decode(aesKey, 256, 15, block, back, sizeof back), -1);
    // 128-, 192- and 256-bit keys, no other.
    for (int bits : {128, 192, 256, 64})
        EXPECT_EQ(Zorvan::Intelli::aes_encode(aesKey, bits, 11,
                                              reinterpret_cast<const unsigned char*>("elevenbytes"),
                                              block, sizeof block),
                  bits == 64 ? -1 : 16)
            << bits;
    // Trailing zeros: a whole block of them is added, at most 16 are taken off again, and an
    // output of zeros alone is no plaintext.
    const struct {
        std::string plain;
        int cipherLength, decoded;
    } zeros[] = {{std::string(16, '\0'), 32, -1},
                 {"A" + std::string(17, '\0'), 32, 32},
                 {"0123456789abcdef", 32, 16}};
    for (const auto& z : zeros) {
        unsigned char coded[48], plain[48];
        ASSERT_EQ(Zorvan::Intelli::aes_encode(
                      aesKey, 256, z.plain.size(),
                      reinterpret_cast<const unsigned char*>(z.plain.data()), coded, sizeof coded),
                  z.cipherLength)
            << z.plain.size();
        EXPECT_EQ(Zorvan::Intelli::aes_decode(aesKey, 256, static_cast<size_t>(z.cipherLength),
                                              coded, plain, sizeof plain),
                  z.decoded)
            << z.plain.size();
    }
    EXPECT_FALSE(Zorvan::Intelli::allocKey(aesKey, 32, "", 0));

    uint32_t n = 0;
    ASSERT_TRUE(
        black().insert(parse(R"({"PlateNumber": "E1", "PlateColor": "Red", "VehicleColor": "Red",
        "PlateType": "Red", "VehicleType": "Bus", "ControlledType": "Other", "MasterOfCar": "M",
        "BeginTime": "2021-01-01 00:00:00", "CancelTime": "2022-01-01 00:00:00"})"),
                       n));
    uint32_t count = 0;
    ASSERT_TRUE(black().exportFileEncrypt("/mnt/appdata/anpr2.0/enc.csv", "csv", "utf-8", &key,
                                          true, count));
    EXPECT_EQ(count, 1u);
    const std::string stored = readFile("/mnt/appdata/anpr2.0/enc.csv");
    EXPECT_EQ(stored.compare(0, 8, "MWPZFIES"), 0);
    EXPECT_FALSE(std::filesystem::exists(root() + "/mnt/appdata/anpr2.0/enc.csv.tmp"));
    ASSERT_TRUE(black().clear());
    ASSERT_TRUE(black().insert(parse(R"({"PlateNumber": "STAYS"})"), n));
    EXPECT_FALSE(black().importFileEncrypt("/mnt/appdata/anpr2.0/enc.csv", "csv", "utf-8",
                                           keyOf("wrong"), count));
    EXPECT_EQ(Zorvan::Infra::getLastError(), Zorvan::Manager::managerErrorCipher);
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"STAYS"}));
    ASSERT_TRUE(
        black().importFileEncrypt("/mnt/appdata/anpr2.0/enc.csv", "csv", "utf-8", key, count))
        << Zorvan::Infra::getLastError();
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"E1"}));
    // The plain text never reached the disk: the uploaded file is still the encrypted one.
    EXPECT_EQ(readFile("/mnt/appdata/anpr2.0/enc.csv"), stored);

    // An export queued for a worker answers at once; its state tells when it is done.
    ASSERT_TRUE(black().exportFileEncrypt("/mnt/appdata/anpr2.0/async.csv", "csv", "utf-8", &key,
                                          false, count));
    uint32_t state = 2;
    for (int i = 0; i < 500 && state == 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        black().getFileExportState(state);
    }
    EXPECT_EQ(state, 0u);
    std::string again;
    ASSERT_TRUE(
        Zorvan::Intelli::decryptRecordData(readFile("/mnt/appdata/anpr2.0/async.csv"), key, again));
    EXPECT_NE(again.find(",E1,"), std::string::npos);
}

// The encrypted form is what another device reads: AES-256-ECB, under the derived key, of the
// version byte, the little-endian length, the file, its upper-case MD5 text and zero padding.
// Built here with OpenSSL alone, it must match byte for byte and read back; the inner version
// byte is not looked at.
TEST_F(PlateList_File, encryptedFormIsTheAesOfVersionLengthFileAndDigest) {
    const RecordFileEncryptInfo key = keyOf("exchange");
    unsigned char aesKey[33] = {};
    ASSERT_TRUE(Zorvan::Intelli::allocKey(aesKey, 32, "exchange", 8));
    const std::string content = "0123456789ABCDEFGHIJ";  // 5 + 20 + 32 = 57: padded to 64
    auto formOf = [&](unsigned char version) {
        std::string plain(1, static_cast<char>(version));
        plain += std::string("\x14\x00\x00\x00", 4) + content;
        unsigned char md5[16];
        unsigned int md5Length = 0;
        EXPECT_EQ(EVP_Digest(plain.data(), plain.size(), md5, &md5Length, EVP_md5(), nullptr), 1);
        static const char hex[] = "0123456789ABCDEF";
        for (unsigned char b : md5) {
            plain += hex[b >> 4];
            plain += hex[b & 15];
        }
        plain.resize(64, '\0');
        std::string coded(64, '\0');
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int length = 0;
        EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, aesKey, nullptr), 1);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EXPECT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&coded[0]), &length,
                                    reinterpret_cast<const unsigned char*>(plain.data()), 64),
                  1);
        EVP_CIPHER_CTX_free(ctx);
        EXPECT_EQ(length, 64);
        return std::string("MWPZFIES\x01", 9) + coded;
    };
    std::string encrypted, plain;
    ASSERT_TRUE(Zorvan::Intelli::encryptRecordData(content, key, encrypted));
    EXPECT_EQ(encrypted, formOf(1));
    ASSERT_TRUE(Zorvan::Intelli::decryptRecordData(formOf(7), key, plain));
    EXPECT_EQ(plain, content);
}

TEST_F(PlateList_File, cellsOfTheFile) {
    platform(bothLists());
    const CRecordFileLayout layout("TrafficBlackList");
    struct Case {
        const char* key;
        const char* text;
        bool ok;
        const char* stored;  // the member afterwards, or the reason
    } cases[] = {
        {"VehicleColor", "Q", true, "DarkGreen"},
        {"VehicleColor", "q", false, "6"},
        {"PlateColor", "13", true, "Orange"},
        {"PlateColor", "14", false, "6"},
        {"BeginTime", "2021/3/5 8:07", true, "2021-03-05 08:07:00"},
        {"BeginTime", "2038-01-01 00:00:00", true, "2038-01-01 00:00:00"},
        {"BeginTime", "2038-01-01 00:01:00", false, "5"},
        // Past the last second the form without seconds still reads the first minute.
        {"BeginTime", "2038-01-01 00:00:01", true, "2038-01-01 00:00:00"},
        {"BeginTime", "2000-01-01 00:00:00", true, "2000-01-01 00:00:00"},
        {"BeginTime", "1999-12-31 23:59:59", false, "5"},
        {"BeginTime", "2024-02-29 10:00", true, "2024-02-29 10:00:00"},
        {"BeginTime", "2000-02-29 00:00", true, "2000-02-29 00:00:00"},  // a leap year by 400
        {"BeginTime", "2021-01-01 23:59:59", true, "2021-01-01 23:59:59"},
        // A second out of range: read again without the seconds, as the shorter form.
        {"BeginTime", "2021-01-01 00:00:60", true, "2021-01-01 00:00:00"},
        {"BeginTime", "2021-01-01 00:60:00", false, "5"},
        {"BeginTime", "2021-01-01 24:00:00", false, "5"},
        {"CancelTime", "2023-02-29 10:00", false, "5"},
        {"CancelTime", "99999999999-01-01 00:00:00", false, "5"},
        {"PlateNumber", "123456789012345678901234", true, "123456789012345678901234"},
        {"MasterOfCar", "", true, ""},
        {"MasterOfCar",
         "123456789012345678901234567890123456789012345678901234567890"
         "123456789012345678901234567890",
         true,
         "123456789012345678901234567890123456789012345678901234567890"
         "123456789012345678901234567890"},
        {"MasterOfCar",
         "123456789012345678901234567890123456789012345678901234567890"
         "1234567890123456789012345678901",
         false, "5"},
    };
    for (const Case& c : cases) {
        Json::Value record(Json::objectValue);
        CellFailure failure;
        EXPECT_EQ(layout.readCell(c.key, c.text, record, failure), c.ok) << c.key << " " << c.text;
        if (c.ok)
            EXPECT_EQ(record[c.key].asString(), c.stored) << c.key << " " << c.text;
        else
            EXPECT_EQ(std::to_string(failure.reason), c.stored) << c.key << " " << c.text;
    }
    // The last day of every month of 2021 passes, the day after it fails.
    const int lastDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        for (int d : {lastDays[m - 1], lastDays[m - 1] + 1}) {
            char text[32];
            std::snprintf(text, sizeof text, "2021-%02d-%02d 12:00:00", m, d);
            Json::Value record(Json::objectValue);
            CellFailure failure;
            EXPECT_EQ(layout.readCell("BeginTime", text, record, failure), d == lastDays[m - 1])
                << text;
        }
    EXPECT_FALSE(layout.checkRecord(
        parse(R"({"BeginTime": "2022-01-02 00:00:00", "CancelTime": "2022-01-01 00:00:00"})")));
    EXPECT_TRUE(layout.checkRecord(parse(R"({"BeginTime": "2022-01-01 00:00:00"})")));
    EXPECT_EQ(layout.cellText("PlateType", Json::Value("White")), "29");
    EXPECT_EQ(layout.cellText("ControlledType", Json::Value("OverdueParking")), "6");
    EXPECT_EQ(layout.cellText("CreateTime", Json::Value(-5)), "-5");
    EXPECT_EQ(layout.cellText("MasterOfCar", Json::Value(true)), "");

    Json::Value record(Json::objectValue);
    record["AuthorityList"]["OpenGate"] = false;
    CRecordFileLayout::encodeAuthority(record);
    EXPECT_EQ(record["AuthorityMask"].asUInt(), 1u);
    Json::Value noAuthority(Json::objectValue);
    noAuthority["AuthorityList"] = Json::Value(Json::objectValue);
    CRecordFileLayout::encodeAuthority(noAuthority);  // an empty list leaves the record as it is
    EXPECT_FALSE(noAuthority.isMember("AuthorityMask"));
    Json::Value row(Json::objectValue);
    row["AuthorityMask"] = 3u;
    CRecordFileLayout::decodeAuthority(row);
    EXPECT_TRUE(row["AuthorityList"]["OpenGate"].asBool());
    const CRecordFileLayout redLayout("TrafficRedList");
    EXPECT_EQ(redLayout.cellText("AuthorityList", row["AuthorityList"]),
              "manager.authority_OpenGate");
    Json::Value read(Json::objectValue);
    CellFailure failure;
    ASSERT_TRUE(redLayout.readCell(
        "AuthorityList", "manager.authority_OpenGate\\manager.authority_None", read, failure));
    EXPECT_EQ(compact(read["AuthorityList"]), R"({"OpenGate":false})");
}

// The value tables both ways: each stored value's file text, and the text read back to it.
TEST_F(PlateList_File, valueTablesBothWays) {
    platform(bothLists());
    const CRecordFileLayout layout("TrafficBlackList");
    const struct {
        const char* key;
        const char* stored;
        const char* text;
    } cases[] = {
        {"PlateColor", "YellowbottomBlackText", "1"},
        {"PlateColor", "BluebottomWhiteText", "2"},
        {"PlateColor", "Orange", "13"},
        {"PlateType", "OfficialCar", "1"},
        {"PlateType", "White", "29"},
        {"VehicleType", "LargeCar", "1"},
        {"VehicleType", "TankCar", "52"},
        {"VehicleType", "WateringCar", "53"},
        {"VehicleColor", "White", "A"},
        {"VehicleColor", "Other", "Z"},
        {"VehicleColor", "WhiteSmoke", "l"},
        {"ControlledType", "OverdueNoCheck", "1"},
        {"ControlledType", "Breaking", "4"},
        {"ControlledType", "Other", "5"},
        {"RedAttribute", "0", "N"},
        {"RedAttribute", "1", "Y"},
        {"BlackAttribute", "1", "Y"},
        {"JunctionDirection", "0", "manager.Obverse"},
        {"JunctionDirection", "2", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored);
        EXPECT_EQ(layout.cellText(c.key, Json::Value(c.stored)), c.text);
        Json::Value record(Json::objectValue);
        CellFailure failure;
        ASSERT_TRUE(layout.readCell(c.key, c.text, record, failure));
        EXPECT_EQ(record[c.key].asString(), c.stored);
    }
}

// Cells of the other kinds: reals as "%f", flow times as local date and time, authorities
// (none true: the text of "none"; an unknown piece skipped; "none" ends the cell); the other lists
// pass every cell and every record; the slash form with seconds.
TEST_F(PlateList_File, cellsOfTheOtherKinds) {
    platform(bothLists());
    const CRecordFileLayout red("TrafficRedList");
    EXPECT_EQ(red.cellText("MasterOfCar", Json::Value(1.5)), "1.500000");
    EXPECT_EQ(red.cellText("AuthorityList", parse(R"({"OpenGate": false})")),
              "manager.authority_None");
    const struct {
        const char* text;
        const char* list;
    } authorities[] = {
        {"junk\\manager.authority_OpenGate", R"({"OpenGate":true})"},
        {"manager.authority_None\\manager.authority_OpenGate", R"({})"},
    };
    for (const auto& a : authorities) {
        Json::Value record(Json::objectValue);
        CellFailure failure;
        ASSERT_TRUE(red.readCell("AuthorityList", a.text, record, failure)) << a.text;
        EXPECT_EQ(compact(record["AuthorityList"]), a.list) << a.text;
    }
    Json::Value record(Json::objectValue);
    CellFailure failure;
    ASSERT_TRUE(red.readCell("BeginTime", "2021/03/05 08:07:09", record, failure));
    EXPECT_EQ(record["BeginTime"].asString(), "2021-03-05 08:07:09");

    const CRecordFileLayout flow("TrafficFlow");
    EXPECT_EQ(flow.cellText("Period", Json::Value(60)), "60");
    const std::string when = flow.cellText("StatisticsTime", Json::Value(86400 * 365));
    ASSERT_EQ(when.size(), 19u) << when;
    EXPECT_EQ(when.substr(0, 3), "197") << when;
    EXPECT_EQ(when[4], '-');
    EXPECT_EQ(when[13], ':');
    EXPECT_TRUE(flow.readCell("Period", "not a number", record, failure));
    EXPECT_TRUE(flow.checkRecord(parse(R"({"BeginTime": "2", "CancelTime": "1"})")));
    EXPECT_EQ(flow.headLine(),
              "AvgSpeed,manager.backofqueue,w_Channel,w_carWay,manager.largetruckvehicles,"
              "manager.microtruckvehicles,manager.microbusvehicles,manager.midtruckvehicles,"
              "manager.motorcyclevehicles,manager.passengercarvehicles,manager.passerbyvehicles,"
              "Period,manager.salooncarvehicles,StartTime,TimeHeadDist,TimePercentage,"
              "manager.tricyclevehicles,FlowCount");
}

// Older titles are the pieces of the language's collection of old texts, by the key's place in
// it; a file headed with them is read like one with the current titles.
TEST_F(PlateList_File, olderTitlesOfTheLanguage) {
    const PlainLanguage plain = useEnglish(
        "\xEF\xBB\xBF{\"VrxOldStringsCollections\": \"Plate \xE5\x8F\xB7|Owner|Car type|Car "
        "colour|StartTime|Until\", \"com.LogStartTime\": \"Start of validity\"}");
    m_lists.reset(new Zorvan::Intelli::CTrafficBlackRedList);

    const CRecordFileLayout layout("TrafficBlackList");
    EXPECT_EQ(layout.oldTitle("PlateNumber"), "Plate \xE5\x8F\xB7");
    EXPECT_EQ(layout.oldTitle("VehicleColor"), "Car colour");
    // The piece of "BeginTime" is its current title: the log's start-time text stands in.
    EXPECT_EQ(layout.oldTitle("BeginTime"), "Start of validity");
    EXPECT_EQ(layout.oldTitle("CancelTime"), "Until");
    EXPECT_EQ(layout.oldTitle("ControlledType"), "");  // no piece at its place

    FileImportData data{};
    ASSERT_TRUE(importText(black(),
                           file({"Start of validity,Until,ivs.ControlledType,Owner,ivs.PlateColor,"
                                 "Plate \xE5\x8F\xB7,ivs.PlateType,Car colour,Car type",
                                 blackLine("OLD1")}),
                           data));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"OLD1"}));
    // A head line without the byte-order mark is in the Chinese code page, titles and all.
    ASSERT_TRUE(importText(black(),
                           utf8ToGbk("Start of validity,Until,ivs.ControlledType,Owner,"
                                     "ivs.PlateColor,Plate \xE5\x8F\xB7,ivs.PlateType,Car "
                                     "colour,Car type\n" +
                                     blackLine("OLD2") + "\n"),
                           data, "gbk.csv", "GB2312"));
    EXPECT_EQ(plates("TrafficBlackList"), (std::vector<std::string>{"OLD2"}));
}

// All ten places of the old texts; where the piece is the current title text, the stand-in
// texts of the vehicle type and colour.
TEST_F(PlateList_File, olderTitlesAtEveryPlace) {
    const PlainLanguage plain = useEnglish(
        "\xEF\xBB\xBF{\"VrxOldStringsCollections\": \"P|O|ivs.VehicleTypeTitle|ivs.CarColor|"
        "S|U|Auth|Tel|Card|Ctrl\", \"vrx.CarType\": \"Type of car\", \"VehicleColor\": "
        "\"Colour of car\"}");
    const CRecordFileLayout black("TrafficBlackList"), red("TrafficRedList");
    EXPECT_EQ(black.oldTitle("VehicleType"), "Type of car");
    EXPECT_EQ(black.oldTitle("VehicleColor"), "Colour of car");
    EXPECT_EQ(black.oldTitle("ControlledType"), "Ctrl");
    EXPECT_EQ(red.oldTitle("AuthorityList"), "Auth");
    EXPECT_EQ(red.oldTitle("TelephoneNumber"), "Tel");
    EXPECT_EQ(red.oldTitle("CardID"), "Card");
    EXPECT_EQ(red.oldTitle("DepartMent"), "");
}

// The red list of a gate product keeps the same four columns; an empty list of supported keys
// keeps them all.
TEST_F(PlateList_File, reducedRedListAndAnEmptyKeyList) {
    platform(bothLists(), Json::Value(), parse(R"({"MultiTraffic": [{"ClassAlias": "Gate"}]})"));
    EXPECT_EQ(CRecordFileLayout("TrafficRedList").keys(),
              (std::vector<std::string>{"BeginTime", "CancelTime", "MasterOfCar", "PlateNumber"}));
    platform(bothLists(), Json::Value(),
             parse(R"({"TrafficSnapshot": {"SupportedBlackKey": [], "SupportedRedKey": []}})"));
    EXPECT_EQ(CRecordFileLayout("TrafficBlackList").keys().size(), 9u);
    EXPECT_EQ(CRecordFileLayout("TrafficRedList").keys().size(), 12u);
}

TEST_F(PlateList_File, productsChooseTheColumns) {
    // Gate, vehicle-detect and parking products keep four columns.
    for (const char* product : {R"({"MultiTraffic": [{"ClassAlias": "Gate"}]})",
                                R"({"MultiTraffic": [{"ClassAlias": "VehicleDetect"}]})",
                                R"({"ParkVehicleDetect": {}})"}) {
        platform(bothLists(), Json::Value(), parse(product));
        EXPECT_EQ(
            CRecordFileLayout("TrafficBlackList").keys(),
            (std::vector<std::string>{"BeginTime", "CancelTime", "MasterOfCar", "PlateNumber"}))
            << product;
    }
    platform(bothLists(), parse(R"({"Locales": {"TimeFormat": "yyyy-MM-dd HH:mm:ss"}})"),
             parse(R"({"TrafficSnapshot": {"SupportedBlackKey": ["PlateNumber", "NoSuchKey"],
                                          "SupportedControlledType": ["Stolen", "", "Wanted"]}})"));
    const CRecordFileLayout layout("TrafficBlackList");
    EXPECT_EQ(layout.keys(), (std::vector<std::string>{"PlateNumber"}));
    EXPECT_EQ(layout.cellText("ControlledType", Json::Value("Wanted")), "3");
    EXPECT_EQ(layout.cellText("ControlledType", Json::Value("Stolen")), "1");
    Json::Value record(Json::objectValue);
    CellFailure failure;
    EXPECT_FALSE(layout.readCell("BeginTime", "1999-12-31 23:59:59", record, failure));
    EXPECT_EQ(failure.reason, 4u);
    EXPECT_EQ(failure.timeFormat, "yyyy-MM-dd HH:mm:ss");
    // A locale that names a time format, even an empty one, gives it as the hint.
    platform(bothLists(), parse(R"({"Locales": {"TimeFormat": ""}})"));
    CellFailure empty;
    EXPECT_FALSE(CRecordFileLayout("TrafficRedList")
                     .readCell("CancelTime", "2021-13-01 00:00", record, empty));
    EXPECT_EQ(empty.reason, 4u);
    EXPECT_EQ(empty.timeFormat, "");
    // A locale that names no time format gives no hint.
    platform(bothLists(), parse(R"({"Locales": {"DateFormat": "yyyy-MM-dd"}})"));
    CellFailure unnamed;
    EXPECT_FALSE(CRecordFileLayout("TrafficRedList")
                     .readCell("CancelTime", "2021-13-01 00:00", record, unnamed));
    EXPECT_EQ(unnamed.reason, 5u);
    // An empty list of controlled types keeps the default table.
    platform(bothLists(), Json::Value(),
             parse(R"({"TrafficSnapshot": {"SupportedControlledType": []}})"));
    EXPECT_EQ(CRecordFileLayout("TrafficBlackList")
                  .cellText("ControlledType", Json::Value("OverdueParking")),
              "6");
    EXPECT_TRUE(CRecordFileLayout("TrafficEleTagInfo").keys().empty());
    EXPECT_EQ(CRecordFileLayout("TrafficFlow").keys().size(), 18u);
}

// Removal names camera paths inside the data area only: a file, an empty folder, a folder with
// its content when asked, a link itself; nothing outside the area and nothing that is missing.
TEST_F(PlateList_File, removeFileStaysInsideTheDataArea) {
    lists();
    writeFile("/mnt/appdata/anpr2.0/gone.csv", "x");
    writeFile("/mnt/appdata/anpr2.0/full/a.csv", "a");
    writeFile("/mnt/appdata/anpr2.0/full/sub/b.csv", "b");
    writeFile("/mnt/appdata/keep.txt", "keep");
    writeFile("/etc/outside.csv", "outside");
    std::filesystem::create_directories(root() + "/mnt/appdata/anpr2.0/empty");
    std::filesystem::create_symlink(root() + "/etc", root() + "/mnt/appdata/anpr2.0/link");

    struct Case {
        const char* path;
        bool recursive, removed;
    } cases[] = {
        {"/mnt/appdata/anpr2.0/gone.csv", false, true},
        {"/mnt/appdata/anpr2.0/gone.csv", false, false},  // no longer there
        {"/mnt/appdata/anpr2.0/empty", false, true},
        {"/mnt/appdata/anpr2.0/full", false, false},  // not empty
        {"/etc/outside.csv", true, false},
        {"/mnt/appdata/../etc/outside.csv", true, false},
        {"/mnt/appdata", true, false},
        {"/mnt/appdata2/x", true, false},
        {"/mnt/appdata/anpr2.0/link/outside.csv", true, false},  // through a link out of the area
        {"/mnt/appdata/anpr2.0/link", true, true},               // the link, not its target
        {"/mnt/appdata/anpr2.0/full", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(black().removeFile(c.path, c.recursive), c.removed) << c.path;
    EXPECT_FALSE(std::filesystem::exists(root() + "/mnt/appdata/anpr2.0/full"));
    EXPECT_EQ(readFile("/etc/outside.csv"), "outside");
    EXPECT_EQ(readFile("/mnt/appdata/keep.txt"), "keep");
}

// The announcement of an import names every inserted plate in the two-byte Chinese code page,
// in the order of the file.
TEST_F(PlateList_File, anImportAnnouncesItsPlatesInTheTwoByteCodePage) {
    lists();
    struct Seen {
        Json::Value payload;
        void onOperation(const char* operation, const Json::Value& p) {
            if (std::strcmp(operation, "Import") == 0) payload = p;
        }
    } seen;
    Zorvan::Manager::IRecordUpdater::OpProc proc(&Seen::onOperation, &seen);
    ASSERT_TRUE(black().attachOpDbs(proc));
    FileImportData data{};
    const std::string plate =
        "\xE4\xBA\xAC"
        "A1";  // a province sign and two characters
    const bool ok =
        importText(black(), file({kBlackHead, blackLine(plate), blackLine("B2")}), data);
    black().detachOpDbs(proc);
    ASSERT_TRUE(ok);
    ASSERT_EQ(seen.payload["PlateInfo"].size(), 2u);
    EXPECT_EQ(seen.payload["RecordName"].asString(), "TrafficBlackList");
    EXPECT_EQ(seen.payload["PlateInfo"][0]["PlateNumber"].asString(),
              "\xBE\xA9"
              "A1");
    EXPECT_EQ(seen.payload["PlateInfo"][1]["PlateNumber"].asString(), "B2");
}
