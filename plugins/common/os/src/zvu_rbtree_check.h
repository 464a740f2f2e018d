/* Structural check of a red-black tree, for the tests. */
#ifndef ZVU_RBTREE_CHECK_H
#define ZVU_RBTREE_CHECK_H

#include "plugins/common/os/zvivs_utils_rbtree.h"

#ifdef __cplusplus
extern "C" {
#endif

int zvu_rbtree_check(ZVIVS_SDK_Utils_RbTreeHndl tree);

#ifdef __cplusplus
}
#endif

#endif
