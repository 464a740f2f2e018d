// Status codes of the model zoo's services and model classes. A callee's own negative code is
// passed up unchanged.
#ifndef KV_PLUGIN_ZOO_ZOO_STATUS_H
#define KV_PLUGIN_ZOO_ZOO_STATUS_H

#define BALG_OX_EFAIL (-1)  // a general failure
#define BALG_OX_EUNSUPPORTED \
    (-2)                         // a scene, function, command or console line not served; a
                                 // model or record that does not answer as the service needs
#define BALG_OX_EBADCMD (-3)     // a control code outside the service's table
#define BALG_OX_ETHRESHCMD (-6)  // a threshold or graph-parameter command not served
#define BALG_OX_EINVAL \
    (-15)  // a null or invalid argument or state, a damaged handle, a
           // failed allocation

#endif
