/* Configuration handles over iniparser dictionaries, and the console-command table. */
#include "plugins/common/os/zvivs_utils_cfg.h"

#include <iniparser.h>
#include <stdlib.h>

#include "plugins/common/os/src/zvu_internal.h"

#define CFG_MAGIC (0x20180919u)
#define CONSOLE_MAX (256)

/* One loaded file. The lock serialises lookups, which share both the dictionary and the key
   buffer. */
struct ZVIVS_SDK_Utils_CfgObj {
    /* Equals CFG_MAGIC while the handle is usable; Get and Delete check it before touching
       anything else. */
    uint32_t magic;
    ZVIVS_SDK_Osa_MutexHndl lock;
    dictionary* dict;
    /* Scratch space for the "section:key" name that iniparser expects, valid only under the lock. */
    char key[512];
};

/* Handles carry all their own state, so Create works whether or not this was called. */
int32_t ZVIVS_SDK_Utils_Cfg_Init(void) {
    ZVU_WARN("Do nothing!\n");
    return 0;
}

int32_t ZVIVS_SDK_Utils_Cfg_DeInit(void) {
    ZVU_WARN("Do nothing!\n");
    return 0;
}

/* Takes a pointer to the path pointer and checks both levels. A null path or a file that fails to
   load sets the handle to null and returns failure. */
int32_t ZVIVS_SDK_Utils_Cfg_Create(ZVIVS_SDK_Utils_CfgHndl* out, const char* const* path) {
    ZVU_ASSERT(out != NULL);
    if (!path) {
        ZVU_ERR("prm is null!\n");
        *out = NULL;
        return ZVIVS_SDK_FAIL;
    }
    if (!*path) {
        ZVU_ERR("cfgFile is null!\n");
        *out = NULL;
        return ZVIVS_SDK_FAIL;
    }
    ZVU_INFO("cfgFile:%s\n", *path);
    dictionary* d = iniparser_load(*path);
    if (!d) {
        ZVU_ERR("Can't load cfgFile:%s\n", *path);
        *out = NULL;
        return ZVIVS_SDK_FAIL;
    }
    struct ZVIVS_SDK_Utils_CfgObj* h = ZVIVS_SDK_MemCalloc(sizeof(*h));
    ZVU_ASSERT(h != NULL);
    ZVIVS_SDK_Osa_MutexAttr ma;
    memset(&ma, 0, sizeof(ma));
    snprintf(ma.name, sizeof(ma.name), "cfg_%.123s", *path);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MutexCreate(&h->lock, &ma) == 0);
    h->magic = CFG_MAGIC;
    h->dict = d;
    *out = h;
    return 0;
}

/* Looks up one item and writes its value in the form item->type asks for. A file without sections,
   an unmatched section or an unknown type gives failure. */
int32_t ZVIVS_SDK_Utils_Cfg_Get(ZVIVS_SDK_Utils_CfgHndl h, ZVIVS_SDK_Utils_CfgItem* item) {
    if (!h || h->magic != CFG_MAGIC) {
        ZVU_ERR("Invalid hndl\n");
        return ZVIVS_SDK_FAIL;
    }
    if (!item || !item->section || !item->key) return ZVIVS_SDK_FAIL;
    int32_t ret = ZVIVS_SDK_FAIL;
    ZVIVS_SDK_Osa_MutexLock(h->lock);
    int n = iniparser_getnsec(h->dict);
    if (n <= 0) {
        ZVU_WARN("cfgFile sectNum is 0\n");
        ZVIVS_SDK_Osa_MutexUnlock(h->lock);
        return ZVIVS_SDK_FAIL;
    }
    size_t want = strlen(item->section);
    for (int i = 0; i < n; ++i) {
        const char* sec = iniparser_getsecname(h->dict, i);
        /* Compares only the requested length, so this is a prefix match, and the first hit ends
           the search: asking for "cam" with "cam0" ahead of "cam1" reads from "cam0". */
        if (!sec || strncmp(sec, item->section, want) != 0) continue;
        snprintf(h->key, sizeof(h->key), "%s:%s", sec, item->key);
        /* The entry's text first: a key naming a section ("[a:b]") is stored without a value,
         * which iniparser's number readers would hand to strtol. No text reads as not found. */
        const char* text = iniparser_getstring(h->dict, h->key, NULL);
        switch (item->type) {
            case ZVIVS_SDK_UTILS_CFG_INT:
                /* Base 0 lets the text choose its notation: "0x10" gives 16 and "010" gives 8. The
                   value -1 doubles as the not-found mark, so a stored -1 also returns -1. */
                item->value.i32 = text ? (int32_t)strtol(text, NULL, 0) : -1;
                ret = item->value.i32 == -1 ? -1 : 0;
                break;
            case ZVIVS_SDK_UTILS_CFG_STR:
                /* Points into the dictionary, so the caller must not free it and must not use it
                   after Delete. */
                item->value.str = text;
                ret = item->value.str ? 0 : ZVIVS_SDK_FAIL;
                break;
            case ZVIVS_SDK_UTILS_CFG_INT64:
                item->value.i64 = text ? (int64_t)strtoll(text, NULL, 0) : -1;
                ret = item->value.i64 == -1 ? -1 : 0;
                break;
            default:
                ZVU_ERR("invalid item_type:%d\n", item->type);
                ret = ZVIVS_SDK_FAIL;
                break;
        }
        break;
    }
    ZVIVS_SDK_Osa_MutexUnlock(h->lock);
    return ret;
}

/* A null handle or a wrong magic counts as nothing to do and returns 0. Strings obtained through
   Get die with the dictionary here. */
int32_t ZVIVS_SDK_Utils_Cfg_Delete(ZVIVS_SDK_Utils_CfgHndl h) {
    if (!h || h->magic != CFG_MAGIC) return 0;
    ZVIVS_SDK_Osa_MutexLock(h->lock);
    iniparser_freedict(h->dict);
    h->dict = NULL;
    ZVIVS_SDK_Osa_MutexUnlock(h->lock);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MutexDelete(h->lock) == 0);
    memset(h, 0, sizeof(*h));
    ZVIVS_SDK_MemFree(h);
    return 0;
}

/* Holds the caller's pointers, not copies, so token and help must stay valid as long as the
   command is registered. */
typedef struct {
    const char* token;
    const char* help;
    ZVIVS_SDK_Utils_ConsoleAction action;
} ConsoleCmd;

static struct {
    int32_t inited;
    uint32_t count;
    ConsoleCmd cmds[CONSOLE_MAX];
} s_console;

/* Lists the registered commands; the exit and shell lines are fixed text, not table entries. */
int32_t ZVIVS_SDK_Utils_ConsoleHelp(void) {
    printf("\n================Console Available subcommands[%d]:=============\n",
           (int)s_console.count);
    for (uint32_t i = 0; i < s_console.count; ++i)
        ZVU_INFO(" %-20s %-20s\n", s_console.cmds[i].token, s_console.cmds[i].help);
    printf("exit or quit: exit the demo\n");
    printf("shell       : run into shell , and `exit` leave shell to demo \n");
    printf("\n==========================================================\n");
    printf("\n");
    return 0;
}

static int32_t console_help_action(int32_t argc, char** argv) {
    (void)argc;
    (void)argv;
    return ZVIVS_SDK_Utils_ConsoleHelp();
}

/* Returns 0 when added, 1 for a bad argument or a full table, and 2 for a token already present.
   Duplicates are checked first, so repeating a token on a full table gives 2. */
int32_t ZVIVS_SDK_Utils_ConsoleRegCmd(const char* token, ZVIVS_SDK_Utils_ConsoleAction action,
                                      const char* help) {
    if (!token || !action || !help) {
        ZVU_ERR("Invalid param: tocken_p:0x%p action_p:0x%p help_p:0x%p\n", (const void*)token,
                (void*)(uintptr_t)action, (const void*)help);
        return 1;
    }
    if (token[0] == '\0') {
        ZVU_ERR("*(token_p) == '0'\n");
        return 1;
    }
    for (uint32_t i = 0; i < s_console.count; ++i)
        if (strcmp(s_console.cmds[i].token, token) == 0) {
            ZVU_ERR("CMD exist %s\n", token);
            return 2;
        }
    if (s_console.count >= CONSOLE_MAX) {
        /* The table is full: refused like a bad argument, never grown. */
        ZVU_ERR("console table full, %s not registered\n", token);
        return 1;
    }
    s_console.cmds[s_console.count].token = token;
    s_console.cmds[s_console.count].help = help;
    s_console.cmds[s_console.count].action = action;
    s_console.count++;
    return 0;
}

/* Empties the table, so it must run before any other registration. "help" takes the first slot,
   leaving 255 of the 256 for other commands. */
int32_t ZVIVS_SDK_Utils_ConsoleInit(void) {
    memset(&s_console, 0, sizeof(s_console));
    s_console.inited = 1;
    return ZVIVS_SDK_Utils_ConsoleRegCmd("help", console_help_action, " ");
}
