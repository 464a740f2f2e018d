// Person documents, adding, modifying and deleting persons, and the person search of the face
// library server.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include <sys/stat.h>

#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/LibraryTables.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareRegData.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/CountryInfo.h"
#include "app/config/JsonAccess.h"
#include "app/config/PictureFiles.h"
#include "app/jpeg/JpegDecoder.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

const int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(int y, int m) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : lengths[m - 1];
}

// Wildcard stars of a search text: leading ones (at position 0 or 1, up to the last such
// star) and one at the end are dropped.
std::string dropStars(std::string text) {
    size_t cut = std::string::npos;
    if (!text.empty() && text[0] == '*') cut = 0;
    if (text.size() > 1 && text[1] == '*') cut = 1;
    if (cut != std::string::npos) text.erase(0, cut + 1);
    if (!text.empty() && text.back() == '*') text.pop_back();
    return text;
}

void copyField(char* dst, size_t capacity, const std::string& text) {
    std::snprintf(dst, capacity, "%s", text.c_str());
}

bool idCondition(FaceQueryCondition& cond, const char* column, uint64_t id) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=%" PRIu64, column, id);
    return makeFaceCondition(cond, text);
}

int32_t birthdayNumber(const char* text) {
    if (text[0] == '\0' || std::strcmp(text, "0-0-0") == 0) return 0;
    CDay day;
    return day.parse(text, "yyyy-MM-dd") ? day.dayNumber() : 0;
}

// The search answer names every code: one outside the tables reads as "Unknown".
const char* sexName(uint8_t code) {
    return code == 1 ? "Male" : code == 2 ? "Female" : "Unknown";
}

const char* certTypeName(uint8_t code) {
    static const char* const names[] = {"Unknown", "IC", "Passport", "Military"};
    return code < 4 ? names[code] : "Unknown";
}

bool parseDecimal(const std::string& text, uint64_t& value) {
    return LibraryTables::parseDecimalId(text, value);
}

// The stored person with its feature row; one without a feature row comes from the person
// table alone (state 0).
int findStoredPerson(CObjectCfDBServer* db, uint64_t uid, FacePersonInfo& stored) {
    FaceQueryCondition cond{};
    idCondition(cond, "FaceId", uid);
    int n = db->queryFaceData(&cond, 1, &stored, 1, true);
    if (n == 1) return 1;
    return db->queryFaceData(&cond, 1, &stored, 1, false);
}

}  // namespace

bool CDay::parse(const char* text, const char* fmt) {
    int numbers[3] = {0, 0, 0};
    int index = 0;
    // Every character that is not a digit moves on to the next number; a number is held
    // below any year the clamp keeps so that a long run of digits cannot overflow.
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            numbers[index] = numbers[index] * 10 + (*p - '0');
            if (numbers[index] > 100000) numbers[index] = 100000;
        } else if (index < 2) {
            ++index;
        }
    }
    if (index < 2) {
        APP_ERROR("this:%p CDay parser input information is not enough.\n",
                  static_cast<const void*>(this));
        year = month = day = 0;
        return false;
    }
    const char* y = std::strchr(fmt, 'y');
    const char* m = std::strchr(fmt, 'M');
    const char* d = std::strchr(fmt, 'd');
    if (y != nullptr && m != nullptr && d != nullptr && m < d && d < y) {
        month = numbers[0], day = numbers[1], year = numbers[2];
    } else if (y != nullptr && m != nullptr && d != nullptr && d < m && m < y) {
        day = numbers[0], month = numbers[1], year = numbers[2];
    } else {
        year = numbers[0], month = numbers[1], day = numbers[2];
    }
    year = std::min(std::max(year, 1900), 2037);
    month = std::min(std::max(month, 1), 12);
    day = std::min(std::max(day, 1), monthLength(year, month));
    return true;
}

int32_t CDay::dayNumber() const {
    if (year < 1900 || month < 1 || month > 12) return 0;
    const int years = year - 1900;
    int32_t n = years * 365 + years / 4 + 1 + kMonthStart[month - 1] + day - 1;
    if (leapYear(year) && month <= 2) n -= 1;
    return n;
}

std::string CDay::format(int32_t number) {
    if (number <= 0) return std::string();
    for (int y = 1900; y <= 2100; ++y) {
        CDay first;
        first.year = y;
        first.month = 1;
        first.day = 1;
        CDay next;
        next.year = y + 1;
        next.month = 1;
        next.day = 1;
        if (number >= next.dayNumber()) continue;
        int rest = number - first.dayNumber();
        int m = 1;
        while (m < 12 && rest >= monthLength(y, m)) rest -= monthLength(y, m++);
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, rest + 1);
        return text;
    }
    return std::string();
}

int8_t CObjectCompareServerJson::transferJson2Person(const Json::Value& person,
                                                     PersonDocInfo& out) {
    auto text = [&](const char* key) { return jsonText(jsonMember(person, key)); };
    const std::string uid = text("UID"), birthday = text("Birthday");
    const std::string name = dropStars(text("Name")), country = dropStars(text("Country")),
                      province = dropStars(text("Province")), city = dropStars(text("City")),
                      address = dropStars(text("HomeAddress")), id = dropStars(text("ID")),
                      comment = dropStars(text("Comment")), groupId = dropStars(text("GroupID")),
                      groupName = dropStars(text("GroupName"));
    if (uid.size() >= 32) return -1;
    if (birthday.size() > 11) return -2;
    if (name.size() >= 64 || country.size() > 2 || province.size() >= 64 || city.size() >= 64 ||
        address.size() >= 128 || id.size() >= 32 || comment.size() >= 100)
        return -3;
    out.UID = std::strtoull(uid.c_str(), nullptr, 0);
    copyField(out.Name, sizeof out.Name, name);
    const std::string sex = text("Sex");
    out.Sex = sex == "Male" ? 1 : sex == "Female" ? 2 : 0;
    copyField(out.Birthday, sizeof out.Birthday, birthday);
    copyField(out.Country, sizeof out.Country, country);
    copyField(out.Province, sizeof out.Province, province);
    copyField(out.City, sizeof out.City, city);
    copyField(out.HomeAddress, sizeof out.HomeAddress, address);
    const std::string cert = text("CertificateType");
    out.CertType = cert == "Unknown"    ? 0
                   : cert == "IC"       ? 1
                   : cert == "Passport" ? 2
                   : cert == "Military" ? 3
                                        : 15;
    copyField(out.IdNum, sizeof out.IdNum, id);
    copyField(out.Comment, sizeof out.Comment, comment);
    copyField(out.GroupID, sizeof out.GroupID, groupId);
    copyField(out.GroupName, sizeof out.GroupName, groupName);
    out.FeatureState = static_cast<uint8_t>(jsonInt(jsonMember(person, "FeatureState")));
    out.Age = static_cast<uint8_t>(jsonInt(jsonMember(person, "Age")));
    std::string url = text("picUrl");
    if (url.empty())
        url = jsonText(jsonMember(jsonElement(jsonMember(person, "Image"), 0), "FilePath"));
    copyField(out.PicUrl, sizeof out.PicUrl, url);
    return 0;
}

void CObjectCompareServerJson::fillPerson(const PersonDocInfo& doc, FacePersonInfo& p,
                                          bool appendRules) {
    std::memset(&p, 0, sizeof p);
    p.Birthday = static_cast<uint64_t>(birthdayNumber(doc.Birthday));
    p.GroupId = static_cast<uint32_t>(std::strtoul(doc.GroupID, nullptr, 10));
    p.Age = doc.Age;
    p.ArgFS = doc.ArgFS;
    const uint8_t cert = appendRules ? (doc.CertType < 4 ? doc.CertType : 0) : doc.CertType;
    p.Packed = appendRules ? personPacked(doc.Sex, cert, 0, 0)
                           : personPacked(doc.Sex, cert, faceNibbleNotGiven, faceNibbleNotGiven);
    p.FaceType = appendRules ? 0 : faceValueNotGiven;
    copyField(p.Name, sizeof p.Name, doc.Name);
    if (!appendRules || isCountryValid(doc.Country))
        copyField(p.Country, sizeof p.Country, doc.Country);
    copyField(p.IdNum, sizeof p.IdNum, doc.IdNum);
    copyField(p.Province, sizeof p.Province, doc.Province);
    copyField(p.City, sizeof p.City, doc.City);
    copyField(p.Comment, sizeof p.Comment, doc.Comment);
    copyField(p.Address, sizeof p.Address, doc.HomeAddress);
}

bool CObjectCompareServerJson::pictureValid(const Memory::CPacket& picture, uint64_t limit) const {
    if (!picture.valid() || picture.getLength() == 0 || picture.getLength() > limit) return false;
    if (picture.getLength() > 0x7fffffffu) return false;
    JpegParserRecord* parser = JPEG_Parser_Open();
    if (parser == nullptr) return false;
    JPEG_DEC_PARAM_S param{picture.getBuffer(), static_cast<int32_t>(picture.getLength()),
                           JPEG_OUT_TYPES, JPEG_IDCT_ZV_DEFAULT};
    JPEG_PARSER_RESULT_S result{};
    const int status = JPEG_Parser_Start(parser, &param, &result);
    JPEG_Parser_Close(parser);
    if (status != 0 || result.width <= 0 || result.height <= 0) return false;
    // The head alone says nothing of the rest: a picture cut short or damaged inside would be
    // stored and then fail every extraction. The whole picture is decoded, at an eighth of its
    // size where the coding allows it (every coefficient is still read; lossless pictures decode
    // at full size only), into planes of that size.
    const bool fullSize = result.coding_type == 3 || result.coding_type == 16;
    const int divisor = fullSize ? 1 : 8;
    const size_t sampleBytes = result.bits > 8 ? 2 : 1;
    const size_t planeBytes = sampleBytes * static_cast<size_t>(result.width / divisor + 32) *
                              static_cast<size_t>(result.height / divisor + 32);
    if (planeBytes > 0x7fffffffu) return false;
    const JPEG_DEC_OPEN_PARAM_S open{result.width, result.height};
    MJpegDecodeContext* decoder = JPEG_Dec_Open(&open);
    if (decoder == nullptr) return false;
    std::vector<uint8_t> planes(4 * planeBytes);
    JPEG_DEC_OUTPUT_S out{};
    for (int i = 0; i < 4; ++i) {
        out.plane[i] = planes.data() + i * planeBytes;
        out.buffersize[i] = static_cast<int32_t>(planeBytes);
    }
    out.down_sample = fullSize ? 8 : 1;
    JPEG_DEC_PARAM_S whole{picture.getBuffer(), static_cast<int32_t>(picture.getLength()),
                           JPEG_OUT_TYPES, JPEG_IDCT_ISLOW};
    const int decoded = JPEG_Dec_Decode(decoder, &whole, &out);
    JPEG_Dec_Close(decoder);
    if (decoded != 0)
        APP_WARN("face picture of %llu bytes does not decode (%d)\n",
                 static_cast<unsigned long long>(picture.getLength()), decoded);
    return decoded == 0;
}

bool CObjectCompareServerJson::writePicture(const Memory::CPacket& picture, uint32_t groupId,
                                            std::string& written) {
    std::lock_guard<std::recursive_mutex> lock(m_picLock);
    const std::string root = kv::cameraPath(m_picRootPath);
    const std::string dir = root + std::to_string(groupId);
    ::mkdir(dir.c_str(), 0777);
    // 7 random characters; a name already taken is drawn again, never overwritten.
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-@~";
    static std::mt19937 random{std::random_device{}()};
    std::string real;
    FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        std::string name;
        for (int i = 0; i < 7; ++i) name += alphabet[random() % (sizeof alphabet - 1)];
        real = dir + "/" + name + ".jpg";
        file = std::fopen(real.c_str(), "wbx");
    }
    if (file == nullptr) return false;
    const size_t length = static_cast<size_t>(picture.getLength());
    const bool ok = std::fwrite(picture.getBuffer(), 1, length, file) == length;
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        std::remove(real.c_str());
        return false;
    }
    written = m_picRootPath + real.substr(root.size());
    return true;
}

bool CObjectCompareServerJson::multiAppend(const Json::Value& persons, const Json::Value& info,
                                           const std::list<Memory::CPacket>& pictures,
                                           Json::Value& reply) {
    if (!channelsReady()) return false;
    if (m_reAbstractPending.load()) {
        Infra::setLastError(errBusy);
        APP_INFO("%s::%d multiAppend Busy now\n", "multiAppend", 1932);
        return false;
    }
    // No list (a request without persons) is an empty batch; anything else is not a batch.
    if (!persons.isNull() && !persons.isArray()) {
        APP_WARN("multiAppend person is not a list\n");
        Infra::setLastError(errBadParam);
        return false;
    }
    if (!checkText(jsonCompact(persons))) {
        APP_WARN("Config contains forbidden character, setting failed\n");
        Infra::setLastError(errBadParam);
        return false;
    }
    uint32_t n = persons.size();
    std::unique_lock<std::mutex> lock(m_appendLock);
    if (m_upgrading.load()) {
        APP_WARN("upgrade stop muiltiapend\n");
        return false;
    }
    if (m_appendPicCount.load() == 0) {
        FaceQueryCondition all{};
        makeFaceCondition(all, "1=1");
        int64_t sum = 0;
        if (!sm_pCompareDBServer->querySum("sum(GroupSize)", &all, 1, "GroupInfoTable", sum)) {
            Infra::setLastError(errFull);
            return false;
        }
        m_appendPicCount = static_cast<uint64_t>(sum);
        APP_DEBUG("appdebug1 m_appendPicCount is reset:%ld\n", static_cast<long>(sum));
    }
    APP_DEBUG("appdebug3 personSize:%u appendedPicCount:%llu\n", n,
              static_cast<unsigned long long>(m_appendPicCount.load()));
    reply["ErrCode"] = Json::Value(Json::arrayValue);
    reply["UID"] = Json::Value(Json::arrayValue);
    if (n + m_appendPicCount.load() > m_maxFaceNum) {
        const uint32_t deleted = m_passerbyDeleteOldest ? m_passerbyDeleteOldest(5) : 0;
        m_appendPicCount =
            m_appendPicCount.load() > deleted ? m_appendPicCount.load() - deleted : 0;
        APP_DEBUG(
            "appdebug3 delete [%u] size in AllPeople DB, now personSize:%u appendedPicCount:%llu\n",
            deleted, n, static_cast<unsigned long long>(m_appendPicCount.load()));
    }
    if (n + m_appendPicCount.load() > m_maxFaceNum) {
        Infra::setLastError(errFull);
        for (uint32_t i = 0; i < n; ++i) {
            reply["ErrCode"][i] = errFull;
            reply["UID"][i] = 0u;
        }
        if (m_appendPicCount.load() >= m_maxFaceNum) return false;
        n = m_maxFaceNum - static_cast<uint32_t>(m_appendPicCount.load());
        for (uint32_t i = 0; i < n; ++i) reply["ErrCode"][i] = 0;
    }
    lock.unlock();

    bool result = true;
    std::vector<PersonDocInfo> docs(n);
    bool convertFailed = false;
    for (uint32_t i = 0; i < n; ++i) {
        std::memset(&docs[i], 0, sizeof docs[i]);
        const int8_t r = transferJson2Person(persons[i], docs[i]);
        reply["UID"][i] = 0u;
        if (r != 0) {
            reply["ErrCode"][i] = r == -1 ? errPerson : r == -2 ? errBirthday : errTextField;
            convertFailed = true;
            continue;
        }
        if (std::strtoul(docs[i].GroupID, nullptr, 10) == 0) {
            APP_ERROR("append error person:%s\n", jsonStyled(persons[i]).c_str());
            reply["ErrCode"][i] = errParam;
            convertFailed = true;
            continue;
        }
        reply["ErrCode"][i] = 0;
    }
    if (convertFailed) {
        Infra::setLastError(errBadParam);
        return false;
    }
    const uint32_t token =
        jsonMember(info, "Token").isInt() ? static_cast<uint32_t>(info["Token"].asInt()) : 0;
    lock.lock();
    if (m_upgrading.load()) {
        APP_WARN("upgrade stop muiltiapend\n");
        return false;
    }
    auto picture = pictures.begin();
    for (uint32_t i = 0; i < n; ++i, picture != pictures.end() ? ++picture : picture) {
        const PersonDocInfo& doc = docs[i];
        uint32_t freeMiB = getFreeStorageSpace(static_cast<int64_t>(m_appendPicCount.load()));
        if (freeMiB <= 1) {
            const uint32_t deleted = m_passerbyDeleteOldest ? m_passerbyDeleteOldest(1) : 0;
            m_appendPicCount =
                m_appendPicCount.load() > deleted ? m_appendPicCount.load() - deleted : 0;
            APP_DEBUG(
                "appdebug3 space less than 1M, delete [%u] size in AllPeople DB, now personSize:%u "
                "appendedPicCount:%llu\n",
                deleted, n, static_cast<unsigned long long>(m_appendPicCount.load()));
            freeMiB = getFreeStorageSpace(static_cast<int64_t>(m_appendPicCount.load()));
            if (freeMiB == 0) {
                Infra::setLastError(errNoSpace);
                reply["ErrCode"][i] = errNoSpace;
                result = false;
                continue;
            }
        }
        const uint32_t groupId = static_cast<uint32_t>(std::strtoul(doc.GroupID, nullptr, 10));
        m_curGroupId = static_cast<int32_t>(groupId);
        RegDataItem item{};
        item.groupId = groupId;
        std::string localPath;
        if (doc.PicUrl[0] == '\0') {
            // At most the picture limit and smaller than the free space (freeMiB is at least 1).
            const uint64_t limit =
                std::min<uint64_t>(m_maxPicSize, (static_cast<uint64_t>(freeMiB) << 20) - 1);
            if (picture == pictures.end() || !pictureValid(*picture, limit)) {
                APP_ERROR("%s[%d][%s] binPic valid  failed!\n", "ServerPersons.cpp", 2111,
                          "multiAppend");
                reply["ErrCode"][i] = errPicture;
                Infra::setLastError(errPicture);
                result = false;
                continue;
            }
            if (!writePicture(*picture, groupId, localPath)) {
                APP_ERROR("%s[%d][%s] writeJPG failed!\n", "ServerPersons.cpp", 2120,
                          "multiAppend");
                reply["ErrCode"][i] = errWriteFile;
                Infra::setLastError(errWriteFile);
                result = false;
                continue;
            }
            item.pictureKind = regPictureOnFlash;
            item.status = regToExtract;
            copyField(item.localPath, sizeof item.localPath, localPath);
        } else {
            item.pictureKind = regPictureToDownload;
            item.status = regToDownload;
            copyField(item.picUrl, sizeof item.picUrl, doc.PicUrl);
            APP_DEBUG("appdebug3 multiAppend StageDownload URL=%s\n", doc.PicUrl);
        }
        FacePersonInfo record{};
        fillPerson(doc, record, true);
        copyField(record.ImagePath, sizeof record.ImagePath, localPath);
        APP_DEBUG("appdebug3 faceInfo.country:%s\n", record.Country);
        uint64_t objectId = 0;
        if (!sm_pCompareDBServer->insertFace(record, objectId)) {
            APP_ERROR("CObjectCompareServerJson multiAppend insertFace data base failed!\n");
            reply["ErrCode"][i] = errDatabase;
            Infra::setLastError(errDatabase);
            result = false;
            if (!localPath.empty()) std::remove(kv::cameraPath(localPath).c_str());
            continue;
        }
        if (result && token != 0) restartTokenCounts(token);
        reply["UID"][i] = static_cast<Json::UInt>(objectId & 0xFFFFFFFFu);
        item.objectId = objectId;
        item.token = token;
        if (jsonMember(info, "State").isString())
            copyField(item.state, sizeof item.state, info["State"].asString());
        APP_DEBUG("appdebug3 multiAppend objid=%llu\n", static_cast<unsigned long long>(objectId));
        m_regData->insert(item);
        addFeatureState(groupId, 0, 1);
        ++m_appendPicCount;
        if (item.pictureKind == regPictureToDownload) startDownloadThread();
        startAbstractThread(true);
        ++m_abstractQueuedNum;
    }
    return result;
}

bool CObjectCompareServerJson::modifyPerson(const Json::Value& person,
                                            const Memory::CPacket& picture) {
    APP_DEBUG("appdebug3 modifyPerson = %s\n", jsonStyled(person).c_str());
    return modifyPersonByToken(person, Json::Value(), picture);
}

bool CObjectCompareServerJson::modifyPersonByToken(const Json::Value& person,
                                                   const Json::Value& info,
                                                   const Memory::CPacket& picture) {
    if (!channelsReady()) return false;
    const uint32_t token = jsonMember(info, "Token").isNumeric() ? jsonUInt(info["Token"]) : 0;
    APP_DEBUG("modifyPersonByToken = %s\n", jsonStyled(person).c_str());
    APP_DEBUG("modifyPersonByToken token=%u\n", token);
    if (!checkText(jsonCompact(person))) {
        APP_WARN("Config contains forbidden character, setting failed\n");
        Infra::setLastError(errBadParam);
        return false;
    }
    PersonDocInfo doc{};
    if (transferJson2Person(person, doc) != 0) {
        Infra::setLastError(errPerson);
        APP_ERROR("transferJson2Person failed!\n");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_appendLock);
    const uint32_t groupId = static_cast<uint32_t>(std::strtoul(doc.GroupID, nullptr, 10));
    RegDataItem item{};
    item.objectId = doc.UID;
    item.groupId = groupId;
    item.token = token;
    std::string written;
    bool pictureGiven = false;
    if (doc.PicUrl[0] != '\0') {
        item.pictureKind = regPictureToDownload;
        item.status = regToDownload;
        copyField(item.picUrl, sizeof item.picUrl, doc.PicUrl);
        pictureGiven = true;
    } else if (picture.valid() && picture.getLength() > 0) {
        if (picture.getLength() > m_maxPicSize || !pictureValid(picture, m_maxPicSize)) {
            APP_ERROR("compare pic is larger than 150K!\n");
            Infra::setLastError(errPicture);
            return false;
        }
        pictureGiven = true;
        item.pictureKind = regPictureOnFlash;
        item.status = regToExtract;
    }
    FacePersonInfo stored{};
    if (findStoredPerson(sm_pCompareDBServer, doc.UID, stored) != 1) {
        APP_WARN("CObjectCompareServerJson modifyPerson uid is %lu no exist!\n",
                 static_cast<unsigned long>(doc.UID));
        Infra::setLastError(errPerson);
        return false;
    }
    if (item.pictureKind == regPictureOnFlash && !writePicture(picture, stored.GroupId, written)) {
        Infra::setLastError(errWriteFile);
        return false;
    }
    if (pictureGiven && token != 0) restartTokenCounts(token);
    FacePersonInfo record{};
    fillPerson(doc, record, false);
    record.FaceId = doc.UID;
    record.UID = 0;
    copyField(record.ImagePath, sizeof record.ImagePath, written);
    // The new picture and row are written before the old picture goes, so a failure keeps the
    // person's stored picture.
    if (!sm_pCompareDBServer->modifyFaceInfo(record)) {
        APP_ERROR("CObjectCompareServerJson modifyPerson modify failed!\n");
        Infra::setLastError(errDatabase);
        if (!written.empty()) std::remove(kv::cameraPath(written).c_str());
        return false;
    }
    if (!pictureGiven) return true;
    // The row already names the new picture: an old file that cannot be deleted is reported, but
    // the old feature still goes and the new picture is still queued, or the person would be
    // compared by its old face for good.
    bool result = true;
    if (stored.FeatureStat != regPictureToDownload && stored.FeatureStat != regDownloadFailed &&
        stored.ImagePath[0] != '\0' && written != stored.ImagePath) {
        std::lock_guard<std::recursive_mutex> picLock(m_picLock);
        if (!deletePic(kv::cameraPath(stored.ImagePath).c_str())) {
            APP_ERROR("CObjectCompareServerJson modifyPerson delete pic image failed!\n");
            Infra::setLastError(errDeletePic);
            result = false;
        }
    }
    if (CFeatureCompare* compare = m_featureCompare.load()) {
        FeaturedbItem one{};
        one.personId = static_cast<uint32_t>(doc.UID);
        compare->executeFeaturedb(2, stored.GroupId, &one, 1);
    }
    item.groupId = stored.GroupId;
    copyField(item.localPath, sizeof item.localPath, written);
    m_regData->insert(item);
    if (item.pictureKind == regPictureToDownload) startDownloadThread();
    startAbstractThread(true);
    ++m_abstractQueuedNum;
    return result;
}

bool CObjectCompareServerJson::removeStoredPerson(const FacePersonInfo& stored, uint32_t groupId) {
    if (stored.FeatureStat != regPictureToDownload && stored.FeatureStat != regDownloadFailed &&
        stored.ImagePath[0] != '\0') {
        std::lock_guard<std::recursive_mutex> lock(m_picLock);
        if (!deletePic(kv::cameraPath(stored.ImagePath).c_str())) {
            APP_ERROR("CObjectCompareServerJson deletePerson delete pic image failed!\n");
            Infra::setLastError(errDeletePerson);
            return false;
        }
    }
    const unsigned long uid = static_cast<unsigned long>(stored.FaceId);
    if (!sm_pCompareDBServer->removeFaceData(stored.FaceId, groupId)) {
        APP_ERROR("CObjectCompareServerJson deletePerson delete person is Failed,uid is : %lu \n",
                  uid);
        Infra::setLastError(errDeletePerson);
        return false;
    }
    if (!sm_pCompareDBServer->removeFeatureData(stored.FaceId, groupId) &&
        stored.FeatureStat != 0) {
        APP_ERROR("CObjectCompareServerJson deletePerson delete feature is Failed,uid is : %lu \n",
                  uid);
        Infra::setLastError(errDeletePerson);
        return false;
    }
    if (!sm_pCompareDBServer->removeFrequencyData(stored.FaceId, groupId)) {
        APP_ERROR(
            "CObjectCompareServerJson deletePerson delete frequency is Failed,uid is : %lu \n",
            uid);
        Infra::setLastError(errDeletePerson);
        return false;
    }
    if (CFeatureCompare* compare = m_featureCompare.load()) {
        FeaturedbItem one{};
        one.personId = static_cast<uint32_t>(stored.FaceId);
        compare->executeFeaturedb(2, groupId, &one, 1);
    }
    return true;
}

bool CObjectCompareServerJson::deletePerson(const Json::Value& person) {
    if (!channelsReady()) return false;
    PersonDocInfo doc{};
    if (transferJson2Person(person, doc) != 0) {
        Infra::setLastError(errPerson);
        APP_ERROR("transferJson2Person failed!\n");
        return false;
    }
    FacePersonInfo stored{};
    if (findStoredPerson(sm_pCompareDBServer, doc.UID, stored) != 1) {
        APP_WARN("CObjectCompareServerJson deletePerson uid is %lu no exist!\n",
                 static_cast<unsigned long>(doc.UID));
        Infra::setLastError(errPerson);
        return false;
    }
    const uint32_t groupId = static_cast<uint32_t>(std::strtoul(doc.GroupID, nullptr, 10));
    if (!removeStoredPerson(stored, groupId)) return false;
    m_appendPicCount = 0;
    return true;
}

bool CObjectCompareServerJson::deleteByUID(const Json::Value& uids, Json::Value& reply) {
    if (!channelsReady()) return false;
    if (!uids.isArray()) {
        APP_WARN("CObjectCompareServerJson deleteByUID parameter error!\n");
        Infra::setLastError(errBadParam);
        return false;
    }
    Json::Value& answer = reply;
    answer = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < uids.size(); ++i) {
        uint64_t uid = 0;
        FacePersonInfo stored{};
        // An element that is not a decimal number names no person.
        if (!parseDecimal(jsonText(uids[i]), uid) ||
            findStoredPerson(sm_pCompareDBServer, uid, stored) != 1) {
            APP_WARN("CObjectCompareServerJson deletePerson uid is %lu no exist!\n",
                     static_cast<unsigned long>(uid));
            Infra::setLastError(errPerson);
            answer[i] = 1;
            continue;
        }
        answer[i] = removeStoredPerson(stored, stored.GroupId) ? 0 : 2;
    }
    return true;
}

bool CObjectCompareServerJson::getAppendToken(uint32_t& token) {
    if (m_featureCompare.load() == nullptr || m_featureAnalyser.load() == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_tokenLock);
    token = m_appendCounter++;
    return true;
}

bool CObjectCompareServerJson::stopFind(uint32_t token) {
    if (!channelsReady()) return false;
    APP_DEBUG("appdebug3 CFaceRecognitionServer::stopFind\n");
    std::lock_guard<std::mutex> lock(m_findLock);
    if (m_conditionMap.erase(token) != 0) return true;
    Infra::setLastError(errToken);
    return false;
}

int CObjectCompareServerJson::parseFindCondition(FindCondition& out, const Json::Value& condition) {
    auto timeOf = [this](const Json::Value& v) -> uint32_t {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (std::sscanf(jsonText(v).c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
            return 0;
        if (y <= 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 60 || s > 60) return 0;
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        t.tm_isdst = -1;
        const std::time_t v64 = std::mktime(&t);
        return v64 < 0 ? 0 : static_cast<uint32_t>(v64);
    };
    out.startTime = timeOf(jsonMember(condition, "StartTime"));
    out.endTime = timeOf(jsonMember(condition, "EndTime"));
    const Json::Value& ids = jsonMember(condition, "GroupID");
    for (Json::ArrayIndex i = 0; ids.isArray() && i < ids.size() && i < 16; ++i) {
        copyField(out.groups[i], sizeof out.groups[i], jsonText(ids[i]));
        out.groupCount = i + 1;
    }
    const Json::Value& range = jsonMember(condition, "BirthdayRange");
    if (range.isArray() && range.size() == 2) {
        copyField(out.birthdayFrom, sizeof out.birthdayFrom, jsonText(range[0]));
        copyField(out.birthdayTo, sizeof out.birthdayTo, jsonText(range[1]));
    }
    return 0;
}

bool CObjectCompareServerJson::buildFindCondition(const Json::Value& search,
                                                  std::vector<FaceQueryCondition>& conds,
                                                  unsigned limit, unsigned offset) {
    auto add = [&](const std::string& predicate, const char* bound = nullptr) {
        FaceQueryCondition c{};
        if (!makeFaceCondition(c, predicate.c_str(), bound)) return false;
        conds.push_back(c);
        return true;
    };
    auto number = [](const char* format, const char* column, uint64_t a, uint64_t b = 0) {
        char text[128];
        std::snprintf(text, sizeof text, format, column, static_cast<unsigned long long>(a),
                      static_cast<unsigned long long>(b));
        return std::string(text);
    };
    // A list of numbers, at most 255 characters; false when it is longer.
    auto list = [](const Json::Value& values, std::string& out) {
        out.clear();
        for (Json::ArrayIndex i = 0; i < values.size(); ++i) {
            out += (i > 0 ? "," : "") + std::to_string(jsonUInt(values[i]));
            if (out.size() > 255) return false;
        }
        return !out.empty();
    };
    bool ok = true;
    auto has = [&](const char* key) { return jsonHas(search, key) && !search[key].isNull(); };
    if (has("Sex")) ok = ok && add(number("%s=%llu", "Sex", jsonUInt(search["Sex"])));
    if (has("ArgFS")) ok = ok && add(number("%s=%llu", "ArgFS", jsonUInt(search["ArgFS"])));
    if (has("Birthday"))
        ok = ok && add(number("%s between %llu and %llu", "Brithday",
                              jsonUInt(jsonElement(search["Birthday"], 0)),
                              jsonUInt(jsonElement(search["Birthday"], 1))));
    // Texts from a request reach the statement as bound parameters, never as SQL.
    auto glob = [&](const char* key, const char* column) {
        if (!has(key)) return;
        const std::string pattern = "*" + jsonText(search[key]) + "*";
        ok = ok && add(std::string(column) + " glob ?", pattern.c_str());
    };
    auto equal = [&](const char* key, const char* column) {
        if (!has(key)) return;
        ok = ok && add(std::string(column) + "=?", jsonText(search[key]).c_str());
    };
    glob("Name", "Name");
    glob("IdNumber", "IdNum");
    equal("Country", "Country");
    equal("Province", "Province");
    glob("City", "City");
    if (has("CertificateType"))
        ok = ok && add(number("%s=%llu", "CertType", jsonUInt(search["CertificateType"])));
    if (has("FeatureState")) {
        const Json::Value& state = search["FeatureState"];
        if (state.isArray())
            ok =
                ok && add(number("%s in (%llu,%llu)", "FeatureStat",
                                 jsonUInt(jsonElement(state, 0)), jsonUInt(jsonElement(state, 1))));
        else
            ok = ok && add(number("%s=%llu", "FeatureStat", jsonUInt(state)));
    }
    glob("Comment", "Comment");
    auto idList = [&](const char* key, const char* column) {
        if (!has(key)) return;
        const Json::Value& v = search[key];
        if (v.isArray()) {
            if (v.empty()) return;
            std::string text;
            if (!list(v, text)) {
                ok = false;
                return;
            }
            ok = ok && add(std::string(column) + " in(" + text + ")");
        } else {
            ok = ok && add(number("%s=%llu", column, jsonUInt(v)));
        }
    };
    idList("GroupID", "FaceGroupId");
    idList("UIDs", "FaceId");
    if (limit != 0) ok = ok && add(number("%s %llu ", "limit", limit));
    if (offset != 0) ok = ok && add(number("%s %llu ", "offset", offset));
    if (!ok) {
        APP_WARN("search condition out of range, refused\n");
        Infra::setLastError(errBadParam);
    }
    return ok;
}

bool CObjectCompareServerJson::startFind(const Json::Value& params, uint32_t& token,
                                         int& totalCount) {
    if (!channelsReady()) return false;
    if (!getAlgorithm()) return false;
    APP_DEBUG("appdebug3 Jcondition=%s\n", jsonStyled(params).c_str());
    const Json::Value& person = jsonMember(params, "person");
    const Json::Value& options = jsonMember(params, "options");
    const Json::Value& condition = jsonMember(params, "condition");
    if (!person.isObject() || !options.isObject() || !condition.isObject()) {
        Infra::setLastError(errBadParam);
        return false;
    }
    PersonDocInfo doc{};
    FindCondition found{};
    if (transferJson2Person(person, doc) != 0 || parseFindCondition(found, condition) != 0) {
        Infra::setLastError(errBadParam);
        return false;
    }
    Json::Value search(Json::objectValue);
    const Json::Value& uids = jsonMember(condition, "UIDs");
    for (Json::ArrayIndex i = 0; uids.isArray() && i < uids.size(); ++i) {
        uint64_t uid = 0;
        if (!parseDecimal(jsonText(uids[i]), uid)) {
            Infra::setLastError(errBadParam);
            return false;
        }
        search["UIDs"].append(static_cast<Json::UInt64>(uid));
    }
    if (doc.Sex != 0) search["Sex"] = doc.Sex;
    if (doc.ArgFS != 0) search["ArgFS"] = doc.ArgFS;
    {
        CDay from, to;
        const std::string birthFrom = found.birthdayFrom, birthTo = found.birthdayTo;
        const bool given = !birthFrom.empty() || !birthTo.empty();
        const std::string a = birthFrom.empty() ? "1900-01-01" : birthFrom;
        const std::string b = birthTo.empty() ? "2037-12-31" : birthTo;
        if (!from.parse(a.c_str(), "yyyy-MM-dd") || !to.parse(b.c_str(), "yyyy-MM-dd") ||
            to.dayNumber() < from.dayNumber()) {
            APP_WARN("%s[%d] error!\n", "ServerPersons.cpp", 2488);
            Infra::setLastError(errBirthday);
            return false;
        }
        if (given) {
            search["Birthday"].append(from.dayNumber());
            search["Birthday"].append(to.dayNumber());
        }
    }
    if (doc.Name[0] != '\0') search["Name"] = doc.Name;
    if (doc.IdNum[0] != '\0') search["IdNumber"] = doc.IdNum;
    if (doc.Country[0] != '\0') search["Country"] = doc.Country;
    if (doc.Province[0] != '\0') search["Province"] = doc.Province;
    if (doc.City[0] != '\0') search["City"] = doc.City;
    if (doc.CertType <= 3) search["CertificateType"] = doc.CertType;
    if (doc.FeatureState == 1) {
        search["FeatureState"].append(1);
        search["FeatureState"].append(0);
    } else if (doc.FeatureState != 0) {
        search["FeatureState"] = doc.FeatureState;
    }
    if (doc.Comment[0] != '\0') search["Comment"] = doc.Comment;
    if (found.groupCount == 1) {
        search["GroupID"] = static_cast<Json::UInt>(std::strtoul(found.groups[0], nullptr, 10));
    } else {
        for (uint32_t i = 0; i < found.groupCount; ++i)
            search["GroupID"].append(
                static_cast<Json::UInt>(std::strtoul(found.groups[i], nullptr, 10)));
    }
    std::vector<FaceQueryCondition> conds;
    if (!buildFindCondition(search, conds, 0, 0)) return false;
    std::string predicates;
    for (const FaceQueryCondition& c : conds)
        predicates += (predicates.empty() ? "" : " and ") + std::string(c.predicate);
    APP_WARN("constr : %s \n", predicates.empty() ? "1=1 " : predicates.c_str());
    int64_t count = 0;
    if (!sm_pCompareDBServer->queryCount("count(FaceId)", conds.data(),
                                         static_cast<int>(conds.size()),
                                         CObjectCfDBOpt::joinExpression, count)) {
        APP_WARN("%s[%d] queryCount failed! \n", "ServerPersons.cpp", 2608);
        return false;
    }
    if (uids.isArray() && !uids.empty() && count != static_cast<int64_t>(uids.size()) &&
        !sm_pCompareDBServer->queryCount("count(FaceId)", conds.data(),
                                         static_cast<int>(conds.size()), "FaceInfoTable", count)) {
        APP_WARN("%s[%d] queryCount failed! \n", "ServerPersons.cpp", 2620);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_findLock);
    if (m_conditionMap.size() > 1023) {
        m_conditionMap.erase(m_conditionMap.begin());
        APP_DEBUG("appdebug3 %s[%d] m_conditionMap Count[%zu].\n", "ServerPersons.cpp", __LINE__,
                  m_conditionMap.size());
    }
    token = m_findToken++;
    search["TotalCount"] = static_cast<int>(count);
    m_conditionMap[token] = search;
    totalCount = static_cast<int>(count);
    APP_DEBUG("appdebug3 StartFind Done.  token=%d  totalCount=%d\n", static_cast<int>(token),
              totalCount);
    return true;
}

bool CObjectCompareServerJson::doFind(const Json::Value& condition, Json::Value& results,
                                      Json::Value& pictures, std::list<Memory::CPacket>&) {
    if (!channelsReady()) return false;
    if (!getAlgorithm()) return false;
    APP_DEBUG("appdebug3 CFaceRecognitionServerJson::doFind\n");
    const int token = jsonMember(condition, "token").isInt() ? condition["token"].asInt() : -1;
    const int begin =
        jsonMember(condition, "beginNumber").isInt() ? condition["beginNumber"].asInt() : -1;
    int count = jsonMember(condition, "count").isInt() ? condition["count"].asInt() : -1;
    Json::Value search;
    {
        std::lock_guard<std::mutex> lock(m_findLock);
        auto it =
            token >= 0 ? m_conditionMap.find(static_cast<uint32_t>(token)) : m_conditionMap.end();
        if (it == m_conditionMap.end()) {
            APP_ERROR("%s[%d][%s] no such token %u.\n", "ServerPersons.cpp", 2689, "doFind",
                      static_cast<unsigned>(token));
            Infra::setLastError(errToken);
            return false;
        }
        search = it->second;
    }
    // The page is read into count records: both numbers must be given and not negative.
    if (begin < 0 || count < 0) {
        APP_ERROR("%s[%d][%s] beginnumber invalid %d %d\n", "ServerPersons.cpp", __LINE__, "doFind",
                  begin, count);
        Infra::setLastError(errBadParam);
        return false;
    }
    const int total = jsonInt(search["TotalCount"]);
    if (begin >= total) {
        APP_ERROR("%s[%d][%s] beginnumber invalid %d %d\n", "ServerPersons.cpp", 2696, "doFind",
                  begin, total);
        Infra::setLastError(errBegin);
        return false;
    }
    // Compared without the sum: a request's count near INT_MAX would overflow begin + count.
    if (count > total - begin) {
        APP_WARN("%s[%d][%s] begin(%d) + count(%d) > totalCount(%d)\n", "ServerPersons.cpp", 2702,
                 "doFind", begin, count, total);
        count = total - begin;
    }
    std::vector<FaceQueryCondition> conds;
    if (!buildFindCondition(search, conds, static_cast<unsigned>(count),
                            static_cast<unsigned>(begin)))
        return false;
    std::vector<FacePersonInfo> persons(static_cast<size_t>(std::max(count, 1)));
    int n = count == 0
                ? 0
                : sm_pCompareDBServer->queryFaceData(conds.data(), static_cast<int>(conds.size()),
                                                     persons.data(), count, true);
    if (n < 0) {
        APP_ERROR("%s[%d] query failed ret : %d !\n", "ServerPersons.cpp", 2719, n);
        Infra::setLastError(errDatabase);
        return false;
    }
    results["found"] = n;
    Json::Value& candidates = results["candidates"];
    candidates = Json::Value(Json::arrayValue);
    pictures = Json::Value(Json::arrayValue);
    const Json::Value& uids = search["UIDs"];
    for (Json::ArrayIndex i = 0; uids.isArray() && i < uids.size(); ++i) {
        candidates[i]["Person"]["FeatureState"] = 3u;
        candidates[i]["Person"]["UID"] = std::to_string(uids[i].asUInt64());
    }
    for (int j = 0; j < n; ++j) {
        const FacePersonInfo& p = persons[static_cast<size_t>(j)];
        Json::ArrayIndex index = static_cast<Json::ArrayIndex>(j);
        for (Json::ArrayIndex i = 0; uids.isArray() && i < uids.size(); ++i)
            if (uids[i].asUInt64() == p.FaceId) index = i;
        pictures[index]["FilePath"] = p.ImagePath;
        pictures[index]["BigID"] = j + 1;
        Json::Value& c = candidates[index];
        c["Channel"] = 0;
        c["Similarity"] = 0;
        c["SmallID"] = 0;
        c["Range"] = "";
        c["Time"] = "";
        c["Address"] = "";
        Json::Value& person = c["Person"];
        person["Birthday"] = CDay::format(static_cast<int32_t>(p.Birthday));
        person["Sex"] = sexName(personSex(p.Packed));
        person["Age"] = static_cast<int>(p.Age);
        person["UID"] = std::to_string(p.FaceId);
        person["CertificateType"] = certTypeName(personCertType(p.Packed));
        uint32_t state = p.FeatureStat;
        if (state == regPictureToDownload || state == regDownloadFailed)
            state = 1;
        else if (m_algorithm != p.Algorithm)
            state = 4;
        person["FeatureState"] = state;
        person["FeatureErrCode"] = static_cast<int>(p.ErrorCode);
        person["Imagepath"] = p.ImagePath;
        person["GroupID"] = std::to_string(p.GroupId);
        FaceQueryCondition cond{};
        idCondition(cond, "GroupId", p.GroupId);
        FaceGroupInfo group{};
        if (sm_pCompareDBServer->queryGroupData(&cond, 1, &group, 1) == 1)
            person["GroupName"] = group.GroupName;
        person["Name"] = p.Name;
        person["City"] = p.City;
        person["Province"] = p.Province;
        person["ID"] = p.IdNum;
        person["Comment"] = p.Comment;
        person["Country"] = p.Country;
        person["HomeAddress"] = p.Address;
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
