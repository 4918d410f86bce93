/* A small iconv for the Windows build of the libraries: converts between UTF-8, UTF-16LE/BE, ASCII,
   Latin-1 and the Windows code pages (CPnnn, MacRoman), through MultiByteToWideChar and
   WideCharToMultiByte. Conversions are stateless: no byte order marks are read or written. */
#ifndef ORVANTA_ICONV_H
#define ORVANTA_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvanta_iconv* iconv_t;

iconv_t iconv_open(const char* to_code, const char* from_code);
size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
