/* Status codes of the behaviour engine and its rule modules. A callee's own negative code is
 * handed up unchanged. */
#ifndef KV_IVS_BEHAVIOUR_BASE_STATUS_H
#define KV_IVS_BEHAVIOUR_BASE_STATUS_H

#define BALG_TBA_EFAIL (-1) /* memory over-use, bad input, a failed lookup */
#define BALG_TBA_EPARAM                                                                         \
    (-2)                           /* a create record with missing or foreign-size sub-records; \
                                      a command a module does not answer */
#define BALG_TBA_EBADCMD (-3)      /* a control code outside a sub-module's table */
#define BALG_TBA_EFUNCTYPE (-7)    /* a function type the conversion does not know */
#define BALG_TBA_ERULETYPE (-8)    /* a rule type the engine does not know */
#define BALG_TBA_ECHECK (-15)      /* a missing argument or a failed condition */
#define BALG_TBA_ECFGVERSION (-89) /* a scene configuration of another version */
#define BALG_TBA_EPATHLEN (-1001)  /* a configuration path longer than its buffer */

#endif
