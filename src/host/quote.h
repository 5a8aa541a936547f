#pragma once
// Names from outside (a path, the terminal type) are quoted before they are
// printed, so that none of their bytes can command the terminal: as git
// quotes paths with core.quotePath=false. Control characters (C0, DEL, C1)
// and bytes the locale's character set does not define become C escapes
// (`\033`, `\a`, `\r`, `\n`, `\377`); a name that needed any, or that holds
// `"` or `\`, stands in double quotes, with those two written `\"` and `\\`.
// Any other character, such as the ü of a UTF-8 name, stays as it is.
#include <cstddef>
#include <string_view>

// What a byte of 0x80 and above can be in the locale's character set.
struct NameCharset {
    // UTF-8: checked here, sequence by sequence; U+0080-U+009F are the C1 controls.
    bool Utf8 = false;
    // Otherwise one byte is one character: HighValid[b - 0x80] tells whether
    // byte b is one the set defines. 0x80-0x9F are the C1 controls and never
    // shown as they are; in the C locale nothing above 0x7F is valid.
    bool HighValid[128] = {};
    // Otherwise: the bytes 0x80-0x9F are the 8-bit controls (C, POSIX and
    // ISO-8859 locales), not letters (CP1251, KOI8-R).
    bool RawC1 = false;
};

// `name` quoted for `charset` into `out` (always terminated), cut at the end
// of the last escape or character that fits. Returns the length of the whole
// quoted text: at most 4 * name.size() + 2.
size_t QuoteName(std::string_view name, const NameCharset& charset, char* out, size_t capacity);

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG). A name that says UTF-8 is taken at its word without loading the
// locale; any other is loaded with setlocale(LC_CTYPE, "") and asked.
NameCharset CharsetOfLocale();
// The same, found once and kept for the run.
const NameCharset& LocaleCharset();
