// The operator bodies the portable kernel library brings to the portable ("C") unit of the
// operator framework. The plug-in's bring-up registers them once, before any operator handle
// exists (tests do the same); registering again changes nothing. 0, or -1 when another library
// already brings one of these operators (nothing is registered then).
#ifndef KV_PLUGIN_KERNELS_KERNELS_REGISTER_H
#define KV_PLUGIN_KERNELS_KERNELS_REGISTER_H

int ZVIVS_Kernels_RegisterUnitOps();

#endif
