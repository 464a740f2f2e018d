// Text encodings: GBK (code page 936), UTF-8, UCS-2, UCS-4 and Windows-1252.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int UCS4ToUtf8(const uint32_t* ucs4, size_t ucs4Len, uint8_t* utf8, size_t utf8Size);
int Unicode_ucs2ToGbkChar(uint16_t unit, uint8_t* out, size_t outSize);
int Unicode_ucs2ToGbk(const uint16_t* ucs2, size_t maxUnits, uint8_t* out, size_t outSize);
int Unicode_gbkCharToUcs2(const uint8_t* gbk, size_t len, uint16_t* unit);
int Unicode_gbkToUcs2(const char* gbk, uint16_t* out, size_t maxUnits);
int Unicode_utf8CharToUcs2(uint16_t* unit, const uint8_t* utf8, size_t len);
int Unicode_utf8ToUcs2(uint16_t* out, const char* utf8, size_t len);
int Unicode_utf8ToGbk(const char* utf8, uint8_t* out, size_t limit, size_t outSize);
int Unicode_ucs2CharToUtf8(uint8_t* out, uint16_t unit, size_t outSize);
int Unicode_ucs2ToUtf8(uint8_t* out, const uint16_t* ucs2, size_t outSize);
int Unicode_gbkToUtf8(const char* gbk, uint8_t* out, size_t outSize);
uint32_t Unicode_utf8FirstChar(const char* utf8, int* len);
int Unicode_cp1252ToUtf8(char* out, size_t outSize, const uint8_t* in, size_t len);
int Unicode_utf8SeqLen(uint8_t lead);
int Unicode_utf8ToCp1252(const uint8_t* utf8, size_t len, uint8_t* out);
typedef int (*UNICODE_READ_FN)(const void* src, size_t pos, int n, uint16_t* unit);
int Unicode_readUcs2ToUtf8(uint8_t* out, size_t* outSize, const void* src, int* unitCount,
                           UNICODE_READ_FN read);

#ifdef __cplusplus
}
#endif
