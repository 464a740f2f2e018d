// The element-type conversion that the conversion library brings to the portable ("C") unit of
// the operator framework, which the VGS and IVE units run as well. The plug-in's bring-up
// registers it once, before any operator handle exists (tests do the same); registering again
// changes nothing. 0, or -1 when another library already brings a conversion.
#ifndef KV_PLUGIN_CONVERT_CONVERT_REGISTER_H
#define KV_PLUGIN_CONVERT_CONVERT_REGISTER_H

int ZVIVS_Convert_RegisterUnitOps();

#endif
