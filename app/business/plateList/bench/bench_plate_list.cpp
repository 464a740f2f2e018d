// A plate-list import of 10,000 rows against raw sqlite3 prepared inserts of the same rows into
// the same schema, and the record-file encryption of 4 MiB against OpenSSL's AES-256-ECB.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlcipher/sqlite3.h>

#include "app/business/plateList/RecordFileCipher.h"
#include "app/business/plateList/RecordFileLayout.h"
#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/database/CompatDataBase.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Log.h"

namespace {

constexpr int kRows = 10000;

std::vector<std::vector<std::string>> rows() {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < kRows; ++i)
        out.push_back({"2021-01-01 00:00:00", "2030-01-01 00:00:00", "2",
                       "Owner" + std::to_string(i % 97), "6", "P" + std::to_string(100000 + i), "7",
                       "Q", "36"});
    return out;
}

void BM_ImportTenThousandRows(benchmark::State& state) {
    Zorvan::Infra::setLogLevel(1);
    kv::test::ScopedCameraRoot root;
    Zorvan::Database::registerCompatDatabaseComponents();
    Zorvan::Intelli::CRecordUpdaterV2* list =
        Zorvan::Intelli::CRecordUpdaterV2::getInstance("TrafficBlackList");
    Json::Value config(Json::objectValue);
    config["Path"] = "/mnt/appdata/database/";
    config["MaxItems"] = kRows;
    config["DisableBackup"] = true;
    list->setDatabaseConfig(config);
    std::string text =
        "\xEF\xBB\xBF" + Zorvan::Intelli::CRecordFileLayout("TrafficBlackList").headLine() + "\n";
    for (const auto& r : rows()) {
        for (size_t c = 0; c < r.size(); ++c) text += (c == 0 ? "" : ",") + r[c];
        text += "\n";
    }
    std::filesystem::create_directories(root.path() + "/mnt/appdata/anpr2.0");
    std::ofstream(root.path() + "/mnt/appdata/anpr2.0/rows.csv", std::ios::binary) << text;
    for (auto _ : state) {
        uint32_t count = 0;
        if (!list->importFile("/mnt/appdata/anpr2.0/rows.csv", "csv", "utf-8", count) ||
            count != kRows)
            state.SkipWithError("the import failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportTenThousandRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSqlitePreparedInserts(benchmark::State& state) {
    kv::test::ScopedCameraRoot root;
    std::string file = root.path() + "/raw.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db,
        "create table TrafficBlackList (BeginTime text, CancelTime text, ControlledType text, "
        "CreateTime integer, MasterOfCar text, PlateColor text, PlateNumber text unique, PlateType "
        "text, "
        "RecNo integer primary key autoincrement, VehicleColor text, VehicleType text);",
        nullptr, nullptr, nullptr);
    const char* names[] = {"BrigandageCar", "",          "Owner",    "Blue", "",
                           "Normal",        "DarkGreen", "SaloonCar"};
    const auto data = rows();
    for (auto _ : state) {
        sqlite3_exec(db, "begin; delete from TrafficBlackList;", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db,
            "insert into TrafficBlackList (BeginTime, CancelTime, ControlledType, MasterOfCar, "
            "PlateColor, PlateNumber, PlateType, VehicleColor, VehicleType) values "
            "(?,?,?,?,?,?,?,?,?)",
            -1, &stmt, nullptr);
        for (const auto& r : data) {
            sqlite3_bind_text(stmt, 1, r[0].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, r[1].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 3, names[0], -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 4, r[3].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 5, names[3], -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 6, r[5].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 7, names[5], -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 8, names[6], -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 9, names[7], -1, SQLITE_STATIC);
            if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawSqlitePreparedInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string fourMiB() {
    std::string plain(4u * 1024 * 1024, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>('0' + (i * 7919) % 43);
    return plain;
}

void BM_EncryptRecordFile4MiB(benchmark::State& state) {
    Zorvan::Infra::setLogLevel(1);
    const std::string plain = fourMiB();
    Zorvan::Manager::RecordFileEncryptInfo info{};
    std::snprintf(info.scheme, sizeof info.scheme, "AES");
    std::snprintf(info.key, sizeof info.key, "record file key");
    std::string out;
    for (auto _ : state) {
        if (!Zorvan::Intelli::encryptRecordData(plain, info, out))
            state.SkipWithError("encryption failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_EncryptRecordFile4MiB)->Unit(benchmark::kMillisecond);

void BM_OpenSslAes256Ecb4MiB(benchmark::State& state) {
    const std::string plain = fourMiB();
    unsigned char key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    std::vector<unsigned char> out(plain.size() + 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0, tail = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_OpenSslAes256Ecb4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
