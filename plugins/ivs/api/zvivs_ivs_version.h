/* Build constants of the intrusion/behaviour plug-in: its revision, the build version text of its
 * algorithm package and the platform SDK version it was built against. */
#ifndef ZVIVS_IVS_VERSION_H
#define ZVIVS_IVS_VERSION_H

#define ZVIVS_IVS_REVISION 1
#define ZVIVS_IVS_LIB_VERSION "kestravo-ivs-1.0.0"
#define ZVIVS_IVS_SDK_VERSION "{ sdk_version: [3516dv500][V500R001C01SPC011][20240223] }"

#endif
