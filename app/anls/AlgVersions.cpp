#include "app/anls/AlgVersions.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "app/anls/AnalyseManager.h"
#include "app/anls/AnlsLog.h"
#include "platform/path/CameraPath.h"

namespace {

// Members of the wrong type read as absent: a text stays empty, a number 0.
void textOf(const cJSON* obj, const char* key, char* out, size_t cap) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    if (!cJSON_IsString(v) || v->valuestring == nullptr) return;
    std::snprintf(out, cap, "%s", v->valuestring);
    ANLS_DBG("%s:%s\n", key, out);
}

template <typename T>
void numberOf(const cJSON* obj, const char* key, T& out) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    if (!cJSON_IsNumber(v) || !std::isfinite(v->valuedouble)) return;
    double d = v->valuedouble;
    // Only whole numbers that fit the field; anything else reads as absent.
    if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
        d > static_cast<double>(std::numeric_limits<T>::max()))
        return;
    out = static_cast<T>(d);
    ANLS_DBG("%s:%lld\n", key, static_cast<long long>(out));
}

void versionOf(const cJSON* v, ANLS_ALG_VERSION& out) {
    if (!cJSON_IsObject(v)) return;
    textOf(v, "name", out.name, sizeof out.name);
    numberOf(v, "apiVersion", out.apiVersion);
    textOf(v, "sdkVersion", out.sdkVersion, sizeof out.sdkVersion);
    textOf(v, "solution", out.solution, sizeof out.solution);
    textOf(v, "md5sum", out.md5sum, sizeof out.md5sum);
    numberOf(v, "size", out.size);
    numberOf(v, "dspVersion", out.dspVersion);
}

const char* sceneName(uint16_t type) {
    switch (type) {
        case 0:
            return "videoAnalyseSceneNormal";
        case 29:
            return "videoAnalyseSceneObjectDetect";
        case 31:
            return "videoAnalyseSceneFaceAnalysis";
        case 37:
            return "videoAnalyseSceneCrowdDistriMap";
        case 68:
            return "videoAnalyseSceneIntelliBarCode";
        case 75:
            return "videoAnalyseSceneAnatomyTemp";
        default:
            return "UNKNOWN";
    }
}

void compare(const ANLS_ALG_ITEM& fw, const ANLS_ALG_ITEM& data, VideoAnalyseVersion& rec) {
    const char* solution = std::strstr(fw.version.solution, "_V");
    // The record holds 31 characters of the name, as the version below is held to its field.
    std::snprintf(rec.name, sizeof rec.name, "%.*s", static_cast<int>(sizeof rec.name - 1),
                  fw.version.name);
    rec.text[0] = '\0';
    if (solution != nullptr) {
        int a = 0, b = 0, c = 0, d = 0, f = 0, g = 0;
        char e = 0;
        if (std::sscanf(solution + 2, "%d.%d.%d.%d.%c.%d.%d", &a, &b, &c, &d, &e, &f, &g) == 7) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "V%01d.%03d.%07d.%d.%c.%8d.%d", a, b, c, d, e, f, g);
            ANLS_DBG("buf=%s\n", buf);
            // Longer texts are cut to the record's fields.
            std::snprintf(rec.version, sizeof rec.version, "%.63s", buf);
            if (rec.ext != nullptr)
                std::snprintf(rec.ext->version, sizeof rec.ext->version, "%.63s", buf);
            rec.major = static_cast<uint32_t>(a);
            rec.minor = static_cast<uint32_t>(b);
            rec.build = static_cast<uint32_t>(g);
        }
    }
    uint32_t fa = fw.version.apiVersion, da = data.version.apiVersion;
    ANLS_INFO("getAlgVersion: name:%s apiVersion:%d(V%d.%d.%d); name=%s apiVersion=%d(V%d.%d.%d)\n",
              fw.version.name, static_cast<int>(fa), static_cast<int>(fa >> 24),
              static_cast<int>((fa >> 16) & 0xff), static_cast<int>((fa >> 8) & 0xff),
              data.version.name, static_cast<int>(da), static_cast<int>(da >> 24),
              static_cast<int>((da >> 16) & 0xff), static_cast<int>((da >> 8) & 0xff));
    if ((fa >> 24) != (da >> 24)) {
        rec.mismatch = 1;
        ANLS_ERR("getAlgVersion failed! name=%s local_major=%d|%d\n", fw.version.name,
                 static_cast<int>(fa >> 24), static_cast<int>(da >> 24));
        ANLS_INFO("getAlgVersion match=%d\n", rec.mismatch);
        return;
    }
    if (rec.ext != nullptr)
        std::snprintf(rec.ext->sdkVersion, sizeof rec.ext->sdkVersion, "%s", fw.version.sdkVersion);
    ANLS_INFO("getAlgVersion: name:%s sdkVersion=%s; name:%s sdkVersion=%s\n", fw.version.name,
              fw.version.sdkVersion, data.version.name, data.version.sdkVersion);
    if (std::strcmp(fw.version.sdkVersion, data.version.sdkVersion) != 0) {
        rec.mismatch = 1;
        ANLS_ERR("getAlgVersion failed! name=%s sdkVersion=%s|%s\n", fw.version.name,
                 fw.version.sdkVersion, data.version.sdkVersion);
        ANLS_INFO("getAlgVersion mask=%d\n", rec.mismatch);
        return;
    }
    ANLS_INFO("getAlgVersion: name:%s dspVersion=%d; name:%s dspVersion=%d\n", fw.version.name,
              fw.version.dspVersion, data.version.name, data.version.dspVersion);
    if (fw.version.dspVersion < data.version.dspVersion) {
        rec.mismatch = 1;
        ANLS_ERR("getAlgVersion failed! name=%s dspVersion=%d|%d\n", fw.version.name,
                 fw.version.dspVersion, data.version.dspVersion);
        ANLS_INFO("getAlgVersion state=%d\n", rec.mismatch);
        return;
    }
    ANLS_INFO("getAlgVersion mask=%d\n", rec.mismatch);
}

struct Loaded {
    ANLS_ALG_JSON json;
    char text[ANLS_JSON_FILE_MAX + 1];
};

int load(const char* path, Loaded& out) {
    int rc = ANLS_readJsonFile(path, out.text);
    if (rc != 0) {
        ANLS_ERR("Analyse_getVersions failed! readJsonFile ret=%d\n", rc);
        return -1;
    }
    rc = Manager_getJson(out.text, &out.json);
    if (rc != 0) {
        ANLS_ERR("Analyse_getVersions failed! Manager_getJson ret=%d\n", rc);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

int ANLS_readJsonFile(const char* path, char* buffer) {
    if (path == nullptr || buffer == nullptr) return -1;
    std::memset(buffer, 0, ANLS_JSON_FILE_MAX + 1);
    std::string real = kv::cameraPath(path);
    FILE* f = std::fopen(real.c_str(), "rb");
    if (f == nullptr) {
        ANLS_ERR("ANLS_readJsonFile failed! fopen %s failed!\n", path);
        return -1;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    ANLS_INFO("file: %s size is %d bytes\n", path, static_cast<int>(size));
    if (size < 0 || size > ANLS_JSON_FILE_MAX) {
        ANLS_ERR("ANLS_readJsonFile failed! bufsize=%d too small!\n", ANLS_JSON_FILE_MAX);
        std::fclose(f);
        return -1;
    }
    size_t n = std::fread(buffer, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    if (n != static_cast<size_t>(size)) {
        ANLS_ERR("ANLS_readJsonFile failed! fread %s failed! staus:%d\n", path,
                 static_cast<int>(n));
        return -1;
    }
    return 0;
}

int Manager_getJson(const char* text, ANLS_ALG_JSON* json) {
    if (text == nullptr || json == nullptr) return -1;
    ANLS_INFO("Manager_getJson...\n");
    ANLS_DBG("%s\n", text);
    std::memset(json, 0, sizeof *json);
    cJSON* root = cJSON_Parse(text);
    auto fail = [&](const char* why) {
        if (why != nullptr) ANLS_ERR("%s", why);
        cJSON_Delete(root);
        std::memset(json, 0, sizeof *json);
        ANLS_ERR("Manager_getJson...Failed!\n");
        return -1;
    };
    if (root == nullptr || !cJSON_IsObject(root)) {
        ANLS_ERR("root error, pFile Content:%s\n", text);
        return fail(nullptr);
    }
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, "version");
    if (!cJSON_IsString(v)) return fail("find pJsonVersion error\n");
    textOf(root, "version", json->version, sizeof json->version);
    const cJSON* parts = cJSON_GetObjectItemCaseSensitive(root, "algPartition");
    if (!cJSON_IsArray(parts)) return fail("find algPartition error\n");
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, parts) {
        if (json->partitionNum == ANLS_ALG_PARTITION_MAX) break;
        ANLS_ALG_PARTITION& p = json->partition[json->partitionNum++];
        if (!cJSON_IsObject(e)) continue;
        textOf(e, "name", p.name, sizeof p.name);
        numberOf(e, "flashAddr", p.flashAddr);
        numberOf(e, "flashSize", p.flashSize);
    }
    const cJSON* vers = cJSON_GetObjectItemCaseSensitive(root, "algVersion");
    if (!cJSON_IsArray(vers)) return fail("find algVersion error\n");
    cJSON_ArrayForEach(e, vers) {
        if (json->versionNum == ANLS_ALG_VERSION_MAX) break;
        versionOf(e, json->versions[json->versionNum++]);
    }
    const cJSON* cfg = cJSON_GetObjectItemCaseSensitive(root, "algConfig");
    if (!cJSON_IsArray(cfg)) return fail("find algConfig error\n");
    cJSON_ArrayForEach(e, cfg) {
        if (json->sceneNum == ANLS_ALG_SCENE_MAX) break;
        ANLS_ALG_SCENE& s = json->scenes[json->sceneNum++];
        if (!cJSON_IsObject(e)) continue;
        textOf(e, "scene", s.scene, sizeof s.scene);
        textOf(e, "subScene", s.subScene, sizeof s.subScene);
        const cJSON* algs = cJSON_GetObjectItemCaseSensitive(e, "pAlg");
        if (!cJSON_IsArray(algs)) continue;
        const cJSON* a = nullptr;
        cJSON_ArrayForEach(a, algs) {
            if (s.algNum == ANLS_ALG_PER_SCENE_MAX) break;
            ANLS_ALG_ITEM& item = s.alg[s.algNum++];
            if (!cJSON_IsObject(a)) continue;
            textOf(a, "class", item.cls, sizeof item.cls);
            textOf(a, "path", item.path, sizeof item.path);
            textOf(a, "lib", item.lib, sizeof item.lib);
            textOf(a, "cfg", item.cfg, sizeof item.cfg);
            textOf(a, "model", item.model, sizeof item.model);
            versionOf(cJSON_GetObjectItemCaseSensitive(a, "version"), item.version);
        }
    }
    cJSON_Delete(root);
    ANLS_INFO("Manager_getJson...OK\n");
    return 0;
}

void Manager_releaseJson(ANLS_ALG_JSON* json) {
    if (json != nullptr) std::memset(json, 0, sizeof *json);
    ANLS_INFO("Manager_releaseJson OK\n");
}

int Analyse_getVersions(const uint16_t* sceneTypes, VideoAnalyseVersion* versions,
                        uint32_t* count) {
    if (sceneTypes == nullptr || versions == nullptr || count == nullptr) {
        ANLS_ERR("Input Params is NULL!\n");
        return -1;
    }
    if (*count == 0) {
        ANLS_ERR("count is zero!\n");
        return -1;
    }
    // Two parsed files and their texts: well over 100 KB, so not on the caller's stack.
    std::unique_ptr<Loaded> fw(new (std::nothrow) Loaded());
    std::unique_ptr<Loaded> data(new (std::nothrow) Loaded());
    if (!fw || !data) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    if (load(ANLS_ALG_CFG_FIRMWARE, *fw) != 0 || load(ANLS_ALG_CFG_DATA, *data) != 0) return -1;
    for (uint32_t i = 0; i < *count; ++i) {
        const char* name = sceneName(sceneTypes[i]);
        for (uint32_t f = 0; f < fw->json.sceneNum; ++f) {
            const ANLS_ALG_SCENE& fs = fw->json.scenes[f];
            if (std::strcmp(fs.scene, name) != 0 || fs.algNum == 0) continue;
            for (uint32_t d = 0; d < data->json.sceneNum; ++d) {
                const ANLS_ALG_SCENE& ds = data->json.scenes[d];
                if (std::strcmp(ds.scene, name) != 0 || ds.algNum == 0) continue;
                compare(fs.alg[0], ds.alg[0], versions[i]);
            }
        }
    }
    Manager_releaseJson(&fw->json);
    Manager_releaseJson(&data->json);
    return 0;
}

}  // extern "C"
