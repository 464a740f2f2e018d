/* The vehicle-gate and electronic-police traffic plug-in ("libzvivs_sdk_vds_traffic.so" and its
 * overseas build) beyond the common contract: how many bytes each attribute record it attaches to
 * an object holds, and each record such an attribute points to. The gate and electronic-police
 * workflows read these records whole by their layouts (app/workflows/gate_records.h, which pins
 * each layout to its size here), so a record the plug-in makes is never shorter than this. */
#ifndef KV_PLATFORM_ALGPLUGINS_ZVIVS_VDS_TRAFFIC_H
#define KV_PLATFORM_ALGPLUGINS_ZVIVS_VDS_TRAFFIC_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    /* the main handle's attributes */
    ZVVT_VEHICLE_BYTES = 156,    /* 4: the vehicle, its plate and speed */
    ZVVT_LANE_FLOW_BYTES = 12,   /* 34: the lane count; that many lane entries follow */
    ZVVT_LANE_ENTRY_BYTES = 168, /* one lane of the lane flow */
    ZVVT_PLATE_BYTES = 112,      /* 53: the plate */
    ZVVT_VEHICLE_BOX_BYTES = 24, /* 58: the vehicle's box */

    /* the extension handle's attributes and the records they point to */
    ZVVT_RECOG_VEHICLE_BYTES = 136,      /* 51: vehicle recognition (posture confidence at 128) */
    ZVVT_RECOG_WIDGET_BYTES = 128,       /* one widget of its array */
    ZVVT_RECOG_MAKE_BYTES = 136,         /* logo, series, year, vehicle and special type */
    ZVVT_RECOG_DRIVER_BYTES = 92,        /* the driver and co-drivers */
    ZVVT_RECOG_COLOUR_BYTES = 12,        /* the colour */
    ZVVT_RECOG_REF_BYTES = 16,           /* the reference box */
    ZVVT_RECOG_NONMOTOR_BYTES = 128,     /* 52: non-motor recognition */
    ZVVT_RECOG_PERSON_BYTES = 128,       /* one rider of its array */
    ZVVT_RECOG_PERSON_ATTRS_BYTES = 328, /* a rider's attributes */
};

#ifdef __cplusplus
}
#endif

#endif
