/* iconv over the Windows code page functions. Each call converts one character at a time: decode one code
   point from the input, encode it into the output, and only then move both. So an output buffer that fills
   (E2BIG), an invalid sequence (EILSEQ) and a sequence cut at the end of the input (EINVAL) all leave the
   pointers on the first character not converted, as POSIX asks. */
#include "iconv.h"
#include "localcharset.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum encoding { ENC_UTF8, ENC_UTF16LE, ENC_UTF16BE, ENC_ASCII, ENC_LATIN1, ENC_CODEPAGE };

struct side {
  enum encoding encoding;
  UINT codepage;
  int single_byte;     /* code page whose characters are all one byte: decoded through table */
  uint16_t table[256]; /* single-byte code page: byte -> UTF-16 unit */
  unsigned char mapped[256];
};

struct orvanta_iconv {
  struct side from;
  struct side to;
};

static int names_equal(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = (char)(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = (char)(y - 'a' + 'A');
    if (x != y) return 0;
  }
  return *a == *b;
}

/* A code page number after one of the prefixes "CP", "WINDOWS-", "IBM"; 0 if the name is not of that form. */
static UINT codepage_number(const char* name) {
  static const char* const prefixes[] = {"CP", "WINDOWS-", "IBM"};
  for (size_t i = 0; i < sizeof prefixes / sizeof prefixes[0]; ++i) {
    size_t n = strlen(prefixes[i]);
    if (strlen(name) <= n || name[n] < '0' || name[n] > '9') continue;
    char head[16];
    if (n >= sizeof head) continue;
    memcpy(head, name, n);
    head[n] = '\0';
    if (!names_equal(head, prefixes[i])) continue;
    unsigned long value = 0;
    for (const char* p = name + n; *p; ++p) {
      if (*p < '0' || *p > '9' || value > 100000) return 0;
      value = value * 10 + (unsigned long)(*p - '0');
    }
    return (UINT)value;
  }
  return 0;
}

static int open_codepage(struct side* side, UINT codepage) {
  CPINFO info;
  if (codepage == 0 || codepage == CP_UTF7 || codepage == CP_UTF8 || !IsValidCodePage(codepage) ||
      !GetCPInfo(codepage, &info) || info.MaxCharSize > 2)
    return 0;
  side->encoding = ENC_CODEPAGE;
  side->codepage = codepage;
  side->single_byte = info.MaxCharSize == 1;
  if (side->single_byte) {
    for (int b = 0; b < 256; ++b) {
      char byte = (char)b;
      WCHAR unit = 0;
      side->mapped[b] = MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) == 1;
      side->table[b] = (uint16_t)unit;
    }
  }
  return 1;
}

static int open_side(struct side* side, const char* full_name) {
  /* Suffixes such as "//TRANSLIT" are not honoured: the conversion is exact or it fails. */
  char name[64];
  size_t n = strcspn(full_name, "/");
  if (n == 0 || n >= sizeof name) return 0;
  memcpy(name, full_name, n);
  name[n] = '\0';
  memset(side, 0, sizeof *side);
  static const struct {
    const char* name;
    enum encoding encoding;
  } named[] = {
      {"UTF-8", ENC_UTF8},           {"UTF8", ENC_UTF8},
      {"UTF-16LE", ENC_UTF16LE},     {"UTF16LE", ENC_UTF16LE},
      {"UCS-2LE", ENC_UTF16LE},      {"UTF-16BE", ENC_UTF16BE},
      {"UTF16BE", ENC_UTF16BE},      {"UCS-2BE", ENC_UTF16BE},
      {"ASCII", ENC_ASCII},          {"US-ASCII", ENC_ASCII},
      {"ANSI_X3.4-1968", ENC_ASCII}, {"ISO-8859-1", ENC_LATIN1},
      {"ISO8859-1", ENC_LATIN1},     {"ISO_8859-1", ENC_LATIN1},
      {"LATIN1", ENC_LATIN1},        {"L1", ENC_LATIN1},
  };
  for (size_t i = 0; i < sizeof named / sizeof named[0]; ++i) {
    if (names_equal(name, named[i].name)) {
      side->encoding = named[i].encoding;
      return 1;
    }
  }
  if (names_equal(name, "MACROMAN") || names_equal(name, "MACINTOSH")) return open_codepage(side, 10000);
  return open_codepage(side, codepage_number(name));
}

iconv_t iconv_open(const char* to_code, const char* from_code) {
  struct orvanta_iconv* cd = (struct orvanta_iconv*)malloc(sizeof *cd);
  if (!cd) {
    errno = ENOMEM;
    return (iconv_t)-1;
  }
  if (!to_code || !from_code || !open_side(&cd->to, to_code) || !open_side(&cd->from, from_code)) {
    free(cd);
    errno = EINVAL;
    return (iconv_t)-1;
  }
  return cd;
}

int iconv_close(iconv_t cd) {
  if (cd == (iconv_t)-1 || !cd) {
    errno = EBADF;
    return -1;
  }
  free(cd);
  return 0;
}

/* The UTF-16 form of a code point: one unit, or a surrogate pair; returns the count. */
static int utf16_units(uint32_t cp, WCHAR units[2]) {
  if (cp < 0x10000) {
    units[0] = (WCHAR)cp;
    return 1;
  }
  units[0] = (WCHAR)(0xD800 + ((cp - 0x10000) >> 10));
  units[1] = (WCHAR)(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return 2;
}

static uint32_t from_surrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

/* Decodes one code point; returns the bytes it took, or -EILSEQ / -EINVAL (the input ends inside it). */
static int decode_utf8(const unsigned char* p, size_t n, uint32_t* cp) {
  unsigned char b = p[0];
  int len;
  uint32_t value, min;
  if (b < 0x80) {
    *cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2, value = b & 0x1Fu, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, value = b & 0x0Fu, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, value = b & 0x07u, min = 0x10000;
  } else {
    return -EILSEQ;
  }
  for (int i = 1; i < len; ++i) {
    if ((size_t)i >= n) return -EINVAL;
    if ((p[i] & 0xC0) != 0x80) return -EILSEQ;
    value = (value << 6) | (p[i] & 0x3Fu);
    /* Refuse overlong forms, surrogates and values past U+10FFFF as soon as the second byte shows them. */
    if (i == 1 && len == 3 && ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))) return -EILSEQ;
    if (i == 1 && len == 4 && ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))) return -EILSEQ;
  }
  if (value < min) return -EILSEQ;
  *cp = value;
  return len;
}

static int decode_utf16(const unsigned char* p, size_t n, int big_endian, uint32_t* cp) {
  if (n < 2) return -EINVAL;
  uint32_t first = big_endian ? (uint32_t)(p[0] << 8 | p[1]) : (uint32_t)(p[1] << 8 | p[0]);
  if (first >= 0xDC00 && first <= 0xDFFF) return -EILSEQ;
  if (first < 0xD800 || first > 0xDBFF) {
    *cp = first;
    return 2;
  }
  if (n < 4) return -EINVAL;
  uint32_t second = big_endian ? (uint32_t)(p[2] << 8 | p[3]) : (uint32_t)(p[3] << 8 | p[2]);
  if (second < 0xDC00 || second > 0xDFFF) return -EILSEQ;
  *cp = from_surrogates(first, second);
  return 4;
}

static int decode_codepage(const struct side* side, const unsigned char* p, size_t n, uint32_t* cp) {
  if (side->single_byte) {
    if (!side->mapped[p[0]]) return -EILSEQ;
    *cp = side->table[p[0]];
    return 1;
  }
  int len = IsDBCSLeadByteEx(side->codepage, p[0]) ? 2 : 1;
  if ((size_t)len > n) return -EINVAL;
  WCHAR units[2];
  int got = MultiByteToWideChar(side->codepage, MB_ERR_INVALID_CHARS, (const char*)p, len, units, 2);
  if (got == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF)) {
    *cp = units[0];
  } else if (got == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
             units[1] <= 0xDFFF) {
    *cp = from_surrogates(units[0], units[1]);
  } else {
    return -EILSEQ;
  }
  return len;
}

static int decode(const struct side* side, const unsigned char* p, size_t n, uint32_t* cp) {
  switch (side->encoding) {
    case ENC_UTF8: return decode_utf8(p, n, cp);
    case ENC_UTF16LE: return decode_utf16(p, n, 0, cp);
    case ENC_UTF16BE: return decode_utf16(p, n, 1, cp);
    case ENC_ASCII:
      if (p[0] > 0x7F) return -EILSEQ;
      *cp = p[0];
      return 1;
    case ENC_LATIN1: *cp = p[0]; return 1;
    case ENC_CODEPAGE: return decode_codepage(side, p, n, cp);
  }
  return -EILSEQ;
}

/* Encodes one code point into out (room for 8 bytes); returns the bytes written or -EILSEQ. */
static int encode(const struct side* side, uint32_t cp, unsigned char* out) {
  switch (side->encoding) {
    case ENC_UTF8:
      if (cp < 0x80) {
        out[0] = (unsigned char)cp;
        return 1;
      } else if (cp < 0x800) {
        out[0] = (unsigned char)(0xC0 | cp >> 6);
        out[1] = (unsigned char)(0x80 | (cp & 0x3F));
        return 2;
      } else if (cp < 0x10000) {
        out[0] = (unsigned char)(0xE0 | cp >> 12);
        out[1] = (unsigned char)(0x80 | (cp >> 6 & 0x3F));
        out[2] = (unsigned char)(0x80 | (cp & 0x3F));
        return 3;
      }
      out[0] = (unsigned char)(0xF0 | cp >> 18);
      out[1] = (unsigned char)(0x80 | (cp >> 12 & 0x3F));
      out[2] = (unsigned char)(0x80 | (cp >> 6 & 0x3F));
      out[3] = (unsigned char)(0x80 | (cp & 0x3F));
      return 4;
    case ENC_UTF16LE:
    case ENC_UTF16BE: {
      WCHAR units[2];
      int count = utf16_units(cp, units);
      for (int i = 0; i < count; ++i) {
        unsigned char high = (unsigned char)(units[i] >> 8), low = (unsigned char)(units[i] & 0xFF);
        out[2 * i] = side->encoding == ENC_UTF16BE ? high : low;
        out[2 * i + 1] = side->encoding == ENC_UTF16BE ? low : high;
      }
      return 2 * count;
    }
    case ENC_ASCII:
    case ENC_LATIN1:
      if (cp > (side->encoding == ENC_ASCII ? 0x7Fu : 0xFFu)) return -EILSEQ;
      out[0] = (unsigned char)cp;
      return 1;
    case ENC_CODEPAGE: {
      WCHAR units[2];
      int count = utf16_units(cp, units);
      BOOL used_default = FALSE;
      int got = WideCharToMultiByte(side->codepage, WC_NO_BEST_FIT_CHARS, units, count, (char*)out, 8, NULL,
                                    &used_default);
      if (got <= 0 || used_default) return -EILSEQ;
      return got;
    }
  }
  return -EILSEQ;
}

size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
  if (cd == (iconv_t)-1 || !cd) {
    errno = EBADF;
    return (size_t)-1;
  }
  /* No shift state to reset or flush: every encoding here is stateless. */
  if (!in || !*in) return 0;
  while (*in_left > 0) {
    uint32_t cp = 0;
    int took = decode(&cd->from, (const unsigned char*)*in, *in_left, &cp);
    if (took < 0) {
      errno = -took;
      return (size_t)-1;
    }
    unsigned char bytes[8];
    int made = encode(&cd->to, cp, bytes);
    if (made < 0) {
      errno = -made;
      return (size_t)-1;
    }
    if (!out || !*out || (size_t)made > *out_left) {
      errno = E2BIG;
      return (size_t)-1;
    }
    memcpy(*out, bytes, (size_t)made);
    *out += made;
    *out_left -= (size_t)made;
    *in += took;
    *in_left -= (size_t)took;
  }
  return 0;
}

const char* locale_charset(void) {
  static char name[16];
  UINT codepage = GetACP();
  if (codepage == CP_UTF8) return "UTF-8";
  snprintf(name, sizeof name, "CP%u", codepage);
  return name;
}
