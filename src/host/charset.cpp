/*
 * Reads the character set from the locale environment variables without loading a locale, by
 * matching the text after the dot in the name against utf8, and keeps a short list of names whose
 * upper byte range holds control codes.
 */
#include "host/charset.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* CharsetVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* CharsetLocaleName() {
    for (const char* variable : CharsetVariables) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    // Empty when none of the three variables is set or all are empty.
    return "";
}

bool LocaleNameSaysUtf8(const char* name) {
    // A slash means a path, which never counts as a UTF-8 locale name.
    if (!name || std::strchr(name, '/')) return false;
    const char* dot = std::strchr(name, '.');
    if (!dot) return false;
    // The library compares character sets by their letters and digits, case aside.
    constexpr char Utf8[] = "utf8";
    size_t matched = 0;
    // Non-alphanumerics are skipped and an @ modifier ends the scan: "UTF-8" reads u, t, f, 8 and
    // matches, and "utf8@euro" stops at the @.
    for (const char* p = dot + 1; *p && *p != '@'; ++p) {
        if (!IsAsciiAlnum(*p)) continue;
        // A wrong character or a fifth alphanumeric fails at once: "UTF-16" fails at the 1.
        if (matched == sizeof Utf8 - 1 || AsciiLower(*p) != Utf8[matched]) return false;
        ++matched;
    }
    return matched == sizeof Utf8 - 1;
}

bool CharsetHasC1Controls(const char* codeset) {
    if (!codeset) return false;
    constexpr const char* Ascii[] = {"ANSI_X3.4-1968", "ASCII", "US-ASCII"};
    for (const char* name : Ascii)
        if (strcasecmp(codeset, name) == 0) return true;
    // Any ISO 8859 part counts, with or without the dash after ISO.
    return strncasecmp(codeset, "ISO-8859-", 9) == 0 || strncasecmp(codeset, "ISO8859-", 8) == 0;
}
