#include "app/config/PictureFiles.h"

#include "app/config/ConfigFiles.h"
#include "app/config/ConfigLog.h"
#include "shared/base/Time.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Zorvan {
namespace Intelli {

namespace {
const char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-@~";
}

std::string makeJpgPath(const char* dirName, const char* basePath) {
    if (basePath == nullptr) return std::string();
    std::string dir = std::string(basePath) + (dirName != nullptr ? dirName : "");
    if (!fileExists(dir)) ::mkdir(dir.c_str(), 0777);
    std::string name;
    for (int i = 0; i < 7; ++i) {
        std::srand(static_cast<unsigned>(i * Infra::getCurrentMilliSecond()));
        name += kNameCharacters[std::rand() % 65];
    }
    // The seeds repeat within one millisecond, so a second picture stored in the same
    // millisecond would get the first one's name and overwrite it: draw on until the name is free.
    for (int attempt = 0; attempt < 64 && fileExists(dir + "/" + name + ".jpg"); ++attempt) {
        for (char& c : name) c = kNameCharacters[std::rand() % 65];
    }
    return dir + "/" + name + ".jpg";
}

bool writeJPG(const void* data, size_t length, const char* dirName, std::string& path,
              const char* basePath) {
    if (basePath == nullptr) return false;
    path = makeJpgPath(dirName, basePath);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        CONFIG_ERROR("CFaceRecognition::writeJPG Creat file:%s failed\n", path.c_str());
        return false;
    }
    // A picture that did not reach the card whole (a full card) is not answered as stored, and
    // no part of it stays behind under a name that a record could point to.
    bool written = data == nullptr || length == 0 || std::fwrite(data, 1, length, file) == length;
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        CONFIG_ERROR("CFaceRecognition::writeJPG write file:%s failed\n", path.c_str());
        ::unlink(path.c_str());
    }
    return written;
}

bool deletePic(const char* path) {
    if (path == nullptr || !fileExists(path)) {
        CONFIG_WARN("pic is not exist!\n");
        return true;
    }
    return ::remove(path) == 0;
}

int removeDir(const char* path) {
    if (path == nullptr || !fileExists(path)) {
        CONFIG_ERROR("get directory stat error");
        return 0;
    }
    struct stat st;
    if (::stat(path, &st) != 0) {
        CONFIG_TRACE("CFaceRecognitionServer::remove_dir pathName = %s\n", path);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = ::opendir(path)) {
            while (struct dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                // Entry paths are cut at 127 characters, as the picture store names them.
                std::string entryPath = std::string(path) + "/" + entry->d_name;
                if (entryPath.size() > 127) entryPath.resize(127);
                ::unlink(entryPath.c_str());
            }
            ::closedir(dir);
        }
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

}  // namespace Intelli
}  // namespace Zorvan
