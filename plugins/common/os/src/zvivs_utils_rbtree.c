/* Red-black tree with a nil and a root sentinel; the real root is the root sentinel's left child.
 */
#include "plugins/common/os/zvivs_utils_rbtree.h"

#include "plugins/common/os/src/zvu_internal.h"

/* Keeps integer key and value pairs in sorted order in a balanced tree, with unique keys and a
   comparison the caller may supply. Insert walks down by that comparison and then restores the
   colour rules, Erase relinks nodes and calls erase_fixup when a black one has left its place, and
   First and Next visit the keys in ascending order. Missing children point to the tree's own nil
   node instead of NULL, so colours and links can be read without tests. The functions take no lock
   around the nodes, so callers that share a tree must serialise their calls. */
typedef ZVIVS_SDK_Utils_RbTreeNode Node;

struct ZVIVS_SDK_Utils_RbTreeObj {
    ZVIVS_SDK_Utils_RbTreeCompare compare;
    /* Only the left link is used, and it holds the real root. The real root thus has a parent like
       every other node, and rotations and transplant need no special case for it. */
    Node root;
    /* Stands for every missing child and is black. It is embedded in the object, so its address
       differs per tree and a node cannot be moved between trees. */
    Node nil;
    int32_t count;
    int32_t flag;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t id;
    ZvuNode link;
};

enum { RED = 0, BLACK = 1 };

static ZvuModule s_mod;

static const char* tree_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Utils_RbTreeObj, link)->name;
}

static const ZvuModuleDesc s_desc = {"Module_RbTree", "ZVIVS_SDK_Utils_RbTreeInit",
                                     "ZVIVS_SDK_Utils_RbTreeDeInit",
                                     "ZVIVS_SDK_Utils_RbTreePrintObjName", tree_name};

int32_t ZVIVS_SDK_Utils_RbTreeInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Utils_RbTreeDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

/* Keys are compared as signed numbers, so a key with the top bit set sorts before 0. Comparing
   instead of subtracting keeps the sign right for keys that lie far apart. */
static int32_t default_compare(uintptr_t a, uintptr_t b) {
    int64_t x = (int64_t)a, y = (int64_t)b;
    return x > y ? 1 : (x < y ? -1 : 0);
}

int32_t ZVIVS_SDK_Utils_RbTreeCreate(ZVIVS_SDK_Utils_RbTreeHndl* out,
                                     const ZVIVS_SDK_Utils_RbTreePrm* prm) {
    zvu_module_require(&s_mod, __func__, 1);
    ZVU_ASSERT(out != NULL && prm != NULL);
    struct ZVIVS_SDK_Utils_RbTreeObj* t = ZVIVS_SDK_MemCalloc(sizeof(*t));
    ZVU_ASSERT(t != NULL);
    t->flag = prm->flag;
    zvu_copy_name(t->name, prm->name);
    t->compare = prm->compare ? prm->compare : default_compare;
    t->nil.colour = BLACK;
    /* An empty tree is one whose root.left is nil; nil linking to itself lets code read its
       children like those of a real node. */
    t->nil.parent = t->nil.left = t->nil.right = &t->nil;
    t->root.colour = BLACK;
    t->root.parent = t->root.left = t->root.right = &t->nil;
    t->id = zvu_module_add(&s_mod, &t->link);
    *out = t;
    return 0;
}

/* Recurses only to the left and loops to the right, so the stack depth stays within the tree
   height. The right link is read before the node is freed. */
static void free_subtree(struct ZVIVS_SDK_Utils_RbTreeObj* t, Node* n) {
    while (n != &t->nil) {
        free_subtree(t, n->left);
        Node* right = n->right;
        ZVIVS_SDK_MemFree(n);
        n = right;
    }
}

int32_t ZVIVS_SDK_Utils_RbTreeDelete(ZVIVS_SDK_Utils_RbTreeHndl t) {
    if (!t) return ZVIVS_SDK_FAIL;
    ZVU_ASSERT(s_mod.inited);
    free_subtree(t, t->root.left);
    zvu_module_remove(&s_mod, &t->link);
    ZVIVS_SDK_MemFree(t);
    return 0;
}

/* Lifts x's right child into x's place and keeps the key order; x->right must be a real node. */
static void rotate_left(struct ZVIVS_SDK_Utils_RbTreeObj* t, Node* x) {
    Node* y = x->right;
    x->right = y->left;
    /* nil is left out because erase_fixup may be standing on it and still needs its parent link;
       overwriting the link here would lose the position. */
    if (y->left != &t->nil) y->left->parent = x;
    y->parent = x->parent;
    if (x == x->parent->left)
        x->parent->left = y;
    else
        x->parent->right = y;
    y->left = x;
    x->parent = y;
}

static void rotate_right(struct ZVIVS_SDK_Utils_RbTreeObj* t, Node* y) {
    Node* x = y->left;
    y->left = x->right;
    if (x->right != &t->nil) x->right->parent = y;
    x->parent = y->parent;
    if (y == y->parent->left)
        y->parent->left = x;
    else
        y->parent->right = x;
    x->right = y;
    y->parent = x;
}

/* Fails without changing the tree when the key is already present; the stored value is not
   replaced. The node is allocated only after the search, so a duplicate costs no memory. */
int32_t ZVIVS_SDK_Utils_RbTreeInsert(ZVIVS_SDK_Utils_RbTreeHndl t, uintptr_t key, uintptr_t value) {
    if (!t) return ZVIVS_SDK_FAIL;
    Node* parent = &t->root;
    Node* cur = t->root.left;
    int goLeft = 1;
    while (cur != &t->nil) {
        int32_t c = t->compare(cur->key, key);
        if (c == 0) return ZVIVS_SDK_FAIL;
        parent = cur;
        /* The comparison gets the stored key first, so a positive result means the new key is
           smaller and belongs to the left. */
        goLeft = c > 0;
        cur = goLeft ? cur->left : cur->right;
    }
    Node* z = ZVIVS_SDK_MemAlloc(sizeof(*z));
    ZVU_ASSERT(z != NULL);
    z->key = key;
    z->value = value;
    /* A red node leaves the black count of every path unchanged; the only rule it can break is
       that a red node has no red parent. */
    z->colour = RED;
    z->left = z->right = &t->nil;
    z->parent = parent;
    if (parent == &t->root || goLeft)
        parent->left = z;
    else
        parent->right = z;
    t->count++;

    /* A red parent is never the real root, which is black, so the grandparent is a real node.
       Inserting 10, 20, 30 enters here at 30: the uncle is nil and black, 20 turns black, 10 turns
       red, and rotating 10 to the left makes 20 the root. */
    while (z->parent->colour == RED) {
        Node* g = z->parent->parent;
        if (z->parent == g->left) {
            Node* u = g->right;
            if (u->colour == RED) {
                z->parent->colour = BLACK;
                u->colour = BLACK;
                g->colour = RED;
                /* Recolouring keeps the black counts but turns the grandparent red, so the same
                   conflict may now exist two levels higher. */
                z = g;
            } else {
                /* An inner grandchild is first turned into an outer one, because the single
                   rotation below only repairs a straight line. */
                if (z == z->parent->right) {
                    z = z->parent;
                    rotate_left(t, z);
                }
                z->parent->colour = BLACK;
                z->parent->parent->colour = RED;
                rotate_right(t, z->parent->parent);
            }
        } else {
            Node* u = g->left;
            if (u->colour == RED) {
                z->parent->colour = BLACK;
                u->colour = BLACK;
                g->colour = RED;
                z = g;
            } else {
                if (z == z->parent->left) {
                    z = z->parent;
                    rotate_right(t, z);
                }
                z->parent->colour = BLACK;
                z->parent->parent->colour = RED;
                rotate_left(t, z->parent->parent);
            }
        }
    }
    /* Recolouring may have reached the real root, and a first node arrives here still red. */
    t->root.left->colour = BLACK;
    return 0;
}

ZVIVS_SDK_Utils_RbTreeNode* ZVIVS_SDK_Utils_RbTreeFind(ZVIVS_SDK_Utils_RbTreeHndl t,
                                                       uintptr_t key) {
    if (!t) return NULL;
    Node* cur = t->root.left;
    while (cur != &t->nil) {
        int32_t c = t->compare(cur->key, key);
        if (c == 0) return cur;
        cur = c > 0 ? cur->left : cur->right;
    }
    return NULL;
}

/* x stands for a subtree whose paths are one black node short. The loop moves the shortage up or
   ends it by rotation. x may be nil, which works because its parent link was set before the call. */
static void erase_fixup(struct ZVIVS_SDK_Utils_RbTreeObj* t, Node* x) {
    Node* realRoot = t->root.left;
    while (x != realRoot && x->colour == BLACK) {
        if (x == x->parent->left) {
            Node* w = x->parent->right;
            /* A red sibling is rotated above the parent, so that the cases below can count on a
               black one. */
            if (w->colour == RED) {
                w->colour = BLACK;
                x->parent->colour = RED;
                rotate_left(t, x->parent);
                w = x->parent->right;
            }
            if (w->left->colour == BLACK && w->right->colour == BLACK) {
                /* Taking a black node from the sibling's side as well makes both sides equal, and
                   the shortage passes to the parent. */
                w->colour = RED;
                x = x->parent;
            } else {
                /* The last rotation needs a red child on the outer side, so a red inner child is
                   moved there first. */
                if (w->right->colour == BLACK) {
                    w->left->colour = BLACK;
                    w->colour = RED;
                    rotate_right(t, w);
                    w = x->parent->right;
                }
                w->colour = x->parent->colour;
                x->parent->colour = BLACK;
                w->right->colour = BLACK;
                rotate_left(t, x->parent);
                /* The shortage is settled; moving x to the real root ends the loop. */
                x = t->root.left;
            }
        } else {
            Node* w = x->parent->left;
            if (w->colour == RED) {
                w->colour = BLACK;
                x->parent->colour = RED;
                rotate_right(t, x->parent);
                w = x->parent->left;
            }
            if (w->right->colour == BLACK && w->left->colour == BLACK) {
                w->colour = RED;
                x = x->parent;
            } else {
                if (w->left->colour == BLACK) {
                    w->right->colour = BLACK;
                    w->colour = RED;
                    rotate_left(t, w);
                    w = x->parent->left;
                }
                w->colour = x->parent->colour;
                x->parent->colour = BLACK;
                w->left->colour = BLACK;
                rotate_right(t, x->parent);
                x = t->root.left;
            }
        }
        realRoot = t->root.left;
    }
    /* A red x takes up the missing black here. */
    x->colour = BLACK;
}

/* n must be a real node; for nil the loop ends at once and nil itself comes back, which is why
   First tests for an empty tree. */
static Node* leftmost(struct ZVIVS_SDK_Utils_RbTreeObj* t, Node* n) {
    while (n->left != &t->nil) n = n->left;
    return n;
}

/* Puts v where u hangs; the real root hangs left of the root sentinel. */
static void transplant(Node* u, Node* v) {
    if (u == u->parent->left)
        u->parent->left = v;
    else
        u->parent->right = v;
    v->parent = u->parent;
}

/* z must be a node of this tree and is freed here, so a loop that erases has to call Next
   beforehand. The successor is relinked rather than copied over z, so pointers to the other nodes
   stay valid. */
int32_t ZVIVS_SDK_Utils_RbTreeErase(ZVIVS_SDK_Utils_RbTreeHndl t, ZVIVS_SDK_Utils_RbTreeNode* z) {
    if (!t || !z) return ZVIVS_SDK_FAIL;
    t->count--;
    Node* nil = &t->nil;
    Node* x;
    int removedColour = z->colour;
    if (z->left == nil) {
        x = z->right;
        transplant(z, z->right);
    } else if (z->right == nil) {
        x = z->left;
        transplant(z, z->left);
    } else {
        /* The successor moves into the erased node's place with its links and colour. */
        Node* y = leftmost(t, z->right);
        /* z's place keeps its colour, so the black counts change only where the successor y was
           taken out. */
        removedColour = y->colour;
        x = y->right;
        if (y->parent == z) {
            /* x may be nil, whose parent link would otherwise not lead erase_fixup to y. */
            x->parent = y;
        } else {
            transplant(y, y->right);
            y->right = z->right;
            y->right->parent = y;
        }
        transplant(z, y);
        y->left = z->left;
        y->left->parent = y;
        y->colour = z->colour;
    }
    if (removedColour == BLACK) erase_fixup(t, x);
    /* The fix-up may have used the sentinel's parent link; the sentinel links to itself again. */
    nil->parent = nil->left = nil->right = nil;
    nil->colour = BLACK;
    ZVIVS_SDK_MemFree(z);
    return 0;
}

ZVIVS_SDK_Utils_RbTreeNode* ZVIVS_SDK_Utils_RbTreeFirst(ZVIVS_SDK_Utils_RbTreeHndl t) {
    if (!t || t->root.left == &t->nil) return NULL;
    return leftmost(t, t->root.left);
}

/* Steps in ascending order: the smallest key of the right subtree if there is one, otherwise the
   first ancestor reached from its left side. With 20 above 10 and 30, Next of 10 is 20, and Next
   of 30 climbs to the root sentinel and gives NULL. */
ZVIVS_SDK_Utils_RbTreeNode* ZVIVS_SDK_Utils_RbTreeNext(ZVIVS_SDK_Utils_RbTreeHndl t,
                                                       ZVIVS_SDK_Utils_RbTreeNode* n) {
    if (!t || !n) return NULL;
    if (n->right != &t->nil) return leftmost(t, n->right);
    Node* p = n->parent;
    while (p != &t->root && n == p->right) {
        n = p;
        p = p->parent;
    }
    return p == &t->root ? NULL : p;
}

int32_t ZVIVS_SDK_Utils_RbTreeGetCount(ZVIVS_SDK_Utils_RbTreeHndl t) {
    return t ? t->count : ZVIVS_SDK_FAIL;
}

int32_t ZVIVS_SDK_Utils_RbTreeDebug(void* object, const ZVIVS_SDK_DebugPrm* prm) {
    (void)object;
    (void)prm;
    ZVU_ERR("FIXME!\n");
    return 0;
}

/* Checks the red-black properties; returns the black height, or -1 on a violation. */
static int check_node(struct ZVIVS_SDK_Utils_RbTreeObj* t, Node* n, Node* parent) {
    if (n == &t->nil) return 1;
    if (n->parent != parent) return -1;
    if (n->colour == RED && (n->left->colour == RED || n->right->colour == RED)) return -1;
    if (n->left != &t->nil && t->compare(n->left->key, n->key) >= 0) return -1;
    if (n->right != &t->nil && t->compare(n->right->key, n->key) <= 0) return -1;
    /* nil counts as 1 and each black node adds 1: a black 20 over red 10 and 30 gets 1 from both
       sides and returns 2. A -1 from below is passed up. */
    int l = check_node(t, n->left, n), r = check_node(t, n->right, n);
    if (l < 0 || r < 0 || l != r) return -1;
    return l + (n->colour == BLACK);
}

/* t must not be NULL. An empty tree passes and gives 1; the stored count is not compared with the
   nodes. */
int zvu_rbtree_check(ZVIVS_SDK_Utils_RbTreeHndl t) {
    if (t->root.left->colour != BLACK) return -1;
    if (t->nil.colour != BLACK) return -1;
    return check_node(t, t->root.left, &t->root);
}
