// The traffic area of a country code: the overseas build of the traffic plug-in is told which
// traffic rules it serves by this number. A pure lookup without state, callable from any thread.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRAFFIC_AREA_CN 1u                   /* the only area the domestic build serves */
#define TRAFFIC_AREA_DEFAULT 2u              /* unknown or malformed codes */
#define TRAFFIC_AREA_OVERSEAS_MASK 0x804054u /* areas 2, 4, 6, 14, 23 */
#define TRAFFIC_AREA_COUNTRIES 40

/* The area of a two-letter upper-case code; 2 for a null text (silently), a text of another
 * length (logged) or a code the table does not hold. */
uint32_t Traffic_getCountryArea(const char* countryCode);
/* 1 when the area is one of the overseas areas {2, 4, 6, 14, 23}. */
int Traffic_isOverseasArea(uint32_t area);

#ifdef __cplusplus
}
#endif
