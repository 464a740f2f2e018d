// The operator bodies the picture library brings to the portable ("C") unit of the operator
// framework: CNN input preparation, YOLO decoding, the whole-picture bilinear resize and the image
// copy. The plug-in's bring-up registers them once, before any operator handle exists (tests do
// the same); registering again changes nothing. 0, or -1 when another library already brings
// one of these operators.
#ifndef KV_PLUGIN_IMGPROC_IMG_PROC_REGISTER_H
#define KV_PLUGIN_IMGPROC_IMG_PROC_REGISTER_H

int ZVIVS_ImgProc_RegisterUnitOps();

#endif
