/* The name of the ANSI code page, for the libraries that ask for it ("CP1252"). */
#ifndef ORVANTA_LOCALCHARSET_H
#define ORVANTA_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

const char* locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
