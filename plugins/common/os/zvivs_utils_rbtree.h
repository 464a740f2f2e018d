/* Ordered map with pointer-sized keys and values (red-black tree with sentinels). */
#ifndef ZVIVS_UTILS_RBTREE_H
#define ZVIVS_UTILS_RBTREE_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Above 0 when a sorts after b, 0 when equal, below 0 otherwise. */
typedef int32_t (*ZVIVS_SDK_Utils_RbTreeCompare)(uintptr_t a, uintptr_t b);

typedef struct {
    int32_t flag;
    char name[ZVIVS_SDK_NAME_LEN];
    /* Under the signed default a key with its top bit set sorts first: 0xFFFFFFFFFFFFFFFF counts
       as -1 and comes before 0. Keys that need unsigned order, or that point to the data deciding
       the order, need a function here. */
    ZVIVS_SDK_Utils_RbTreeCompare compare; /* none: keys compared as signed 64-bit values */
} ZVIVS_SDK_Utils_RbTreePrm;

/* Callers get pointers to these nodes from find, first and next. A node's place in the tree
   follows from key, so changing key in place would break the order that lookups depend on; value
   plays no part in it. */
typedef struct ZVIVS_SDK_Utils_RbTreeNode {
    uintptr_t key;
    uintptr_t value;
    int32_t colour; /* 0 red, 1 black */
    struct ZVIVS_SDK_Utils_RbTreeNode* parent;
    struct ZVIVS_SDK_Utils_RbTreeNode* left;
    struct ZVIVS_SDK_Utils_RbTreeNode* right;
} ZVIVS_SDK_Utils_RbTreeNode;

/* The struct is only named in this header, so callers hold a bare pointer and reach the tree
   through the functions below. */
typedef struct ZVIVS_SDK_Utils_RbTreeObj* ZVIVS_SDK_Utils_RbTreeHndl;

int32_t ZVIVS_SDK_Utils_RbTreeInit(void);
int32_t ZVIVS_SDK_Utils_RbTreeDeInit(void);
int32_t ZVIVS_SDK_Utils_RbTreeCreate(ZVIVS_SDK_Utils_RbTreeHndl* out,
                                     const ZVIVS_SDK_Utils_RbTreePrm* prm);
int32_t ZVIVS_SDK_Utils_RbTreeDelete(ZVIVS_SDK_Utils_RbTreeHndl tree);
/* Both travel as plain integers, so a pointer has to be cast to uintptr_t on the way in and back
   again on the way out. */
int32_t ZVIVS_SDK_Utils_RbTreeInsert(ZVIVS_SDK_Utils_RbTreeHndl tree, uintptr_t key,
                                     uintptr_t value);
ZVIVS_SDK_Utils_RbTreeNode* ZVIVS_SDK_Utils_RbTreeFind(ZVIVS_SDK_Utils_RbTreeHndl tree,
                                                       uintptr_t key);
int32_t ZVIVS_SDK_Utils_RbTreeErase(ZVIVS_SDK_Utils_RbTreeHndl tree,
                                    ZVIVS_SDK_Utils_RbTreeNode* node);
ZVIVS_SDK_Utils_RbTreeNode* ZVIVS_SDK_Utils_RbTreeFirst(ZVIVS_SDK_Utils_RbTreeHndl tree);
ZVIVS_SDK_Utils_RbTreeNode* ZVIVS_SDK_Utils_RbTreeNext(ZVIVS_SDK_Utils_RbTreeHndl tree,
                                                       ZVIVS_SDK_Utils_RbTreeNode* node);
int32_t ZVIVS_SDK_Utils_RbTreeGetCount(ZVIVS_SDK_Utils_RbTreeHndl tree);
int32_t ZVIVS_SDK_Utils_RbTreeDebug(void* object, const ZVIVS_SDK_DebugPrm* prm);

#ifdef __cplusplus
}
#endif

#endif
