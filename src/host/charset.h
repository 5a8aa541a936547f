#pragma once
// Whether the environment names a UTF-8 character set, read from the locale
// name alone. Pure: no locale is loaded.

// The locale name the C library would take for the character set: LC_ALL,
// then LC_CTYPE, then LANG, the first that is set and not empty; else "".
const char* CharsetLocaleName();

// True when `name` ("en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro") names
// UTF-8 as its character set, spelled any way the C library accepts. False
// for a name without one or with another, and for a path.
bool LocaleNameSaysUtf8(const char* name);

// True when the character set `codeset` (as nl_langinfo(CODESET) names it)
// leaves the bytes 0x80-0x9F to the 8-bit controls: ASCII (the C and POSIX
// locales) and ISO-8859-x. False where they are letters (CP1251, KOI8-R) and
// for UTF-8, where they are parts of characters.
bool CharsetHasC1Controls(const char* codeset);
