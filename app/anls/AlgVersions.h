// The algorithm configuration files ("algConfig", JSON) of the firmware and the data partition,
// and the comparison of their algorithm versions for the application.
#pragma once

#include <cstdint>

extern "C" {

#define ANLS_JSON_FILE_MAX 65536
#define ANLS_ALG_CFG_FIRMWARE "/mnt/firmware/algCfg/algConfig"
#define ANLS_ALG_CFG_DATA "/usr/data/algConfig"
#define ANLS_ALG_PARTITION_MAX 4
#define ANLS_ALG_VERSION_MAX 8
#define ANLS_ALG_SCENE_MAX 16
#define ANLS_ALG_PER_SCENE_MAX 8
#define ANLS_ALG_TEXT 64

typedef struct {
    char name[ANLS_ALG_TEXT];
    uint32_t apiVersion; /* major in the top byte, then minor, then revision */
    char sdkVersion[ANLS_ALG_TEXT];
    char solution[ANLS_ALG_TEXT];
    char md5sum[ANLS_ALG_TEXT];
    uint32_t size;
    int32_t dspVersion;
} ANLS_ALG_VERSION;

typedef struct {
    char name[ANLS_ALG_TEXT];
    uint32_t flashAddr;
    uint32_t flashSize;
} ANLS_ALG_PARTITION;

typedef struct {
    char cls[ANLS_ALG_TEXT];
    char path[ANLS_ALG_TEXT];
    char lib[ANLS_ALG_TEXT];
    char cfg[ANLS_ALG_TEXT];
    char model[ANLS_ALG_TEXT];
    ANLS_ALG_VERSION version;
} ANLS_ALG_ITEM;

typedef struct {
    char scene[ANLS_ALG_TEXT];
    char subScene[ANLS_ALG_TEXT];
    uint32_t algNum;
    ANLS_ALG_ITEM alg[ANLS_ALG_PER_SCENE_MAX];
} ANLS_ALG_SCENE;

typedef struct {
    char version[ANLS_ALG_TEXT];
    uint32_t partitionNum;
    ANLS_ALG_PARTITION partition[ANLS_ALG_PARTITION_MAX];
    uint32_t versionNum;
    ANLS_ALG_VERSION versions[ANLS_ALG_VERSION_MAX];
    uint32_t sceneNum;
    ANLS_ALG_SCENE scenes[ANLS_ALG_SCENE_MAX];
} ANLS_ALG_JSON;

/* Reads a whole file of at most 65536 bytes into buffer, which holds ANLS_JSON_FILE_MAX + 1 bytes
 * so that the text always ends with a zero. 0, or -1 after a log line. */
int ANLS_readJsonFile(const char* path, char* buffer);
/* Parses the text; on failure the form is cleared. 0 or -1. */
int Manager_getJson(const char* text, ANLS_ALG_JSON* json);
void Manager_releaseJson(ANLS_ALG_JSON* json);

}  // extern "C"
