// The operator bodies of the accelerator units: the NEON unit ("ARM", type 1), the VGS scaler unit
// ("SD_VGS", type 18) and the IVE engine unit ("SD_IVE", type 20). Each kind gets one constant
// record of the operators it serves itself; every other operator runs the portable unit's body on
// it. The plug-in's bring-up registers them once, before any operator handle exists (tests do the
// same); registering again changes nothing. 0, or -1 when another library already brings one of
// these operators for one of the kinds (nothing of that kind is registered then).
#ifndef KV_PLUGIN_UNITS_UNITS_REGISTER_H
#define KV_PLUGIN_UNITS_UNITS_REGISTER_H

int ZVIVS_Units_RegisterUnitOps();

#endif
