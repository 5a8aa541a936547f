#include "host/quote.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

#include "host/charset.h"

namespace {

// How many bytes of a well-formed UTF-8 character begin at `p`: 0 for none
// (a stray continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF, a sequence cut short).
size_t Utf8Length(const uint8_t* p, size_t left) {
    uint8_t lead = p[0];
    size_t n = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (n == 0 || left < n || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

// One step through a name: `Count` bytes shown as they are, or each of
// them written as an escape.
struct Piece {
    size_t Count;
    bool Escaped;
};

Piece NextPiece(const uint8_t* p, size_t left, const NameCharset& charset) {
    uint8_t b = p[0];
    if (b < 0x20 || b == 0x7F) return {1, true};
    if (b < 0x80) return {1, false};
    if (!charset.Utf8) return {1, b < 0xA0 || !charset.HighValid[b - 0x80]};
    size_t n = Utf8Length(p, left);
    if (n == 0) return {1, true};
    return {n, n == 2 && b == 0xC2 && p[1] < 0xA0};  // U+0080-U+009F: C1
}

// The quoted text goes into `out` piece by piece while whole pieces fit;
// `Needed` counts all of it.
struct Output {
    char* Out;
    size_t Capacity;
    size_t Written = 0;
    size_t Needed = 0;
    bool Full = false;
};

void Emit(Output& o, const char* text, size_t n) {
    o.Needed += n;
    if (o.Full || o.Written + n >= o.Capacity) {
        o.Full = true;
        return;
    }
    std::memcpy(o.Out + o.Written, text, n);
    o.Written += n;
}

// C's own letters where it has one, else three octal digits.
void EmitEscape(Output& o, uint8_t b) {
    constexpr char Letters[] = "abtnvfr";  // 7 to 13
    char text[4] = {'\\'};
    if (b >= 7 && b <= 13) {
        text[1] = Letters[b - 7];
        Emit(o, text, 2);
        return;
    }
    text[1] = static_cast<char>('0' + (b >> 6));
    text[2] = static_cast<char>('0' + ((b >> 3) & 7));
    text[3] = static_cast<char>('0' + (b & 7));
    Emit(o, text, 4);
}

bool NeedsQuotes(const uint8_t* p, size_t size, const NameCharset& charset) {
    for (size_t at = 0; at < size;) {
        Piece piece = NextPiece(p + at, size - at, charset);
        if (piece.Escaped || p[at] == '"' || p[at] == '\\') return true;
        at += piece.Count;
    }
    return false;
}

}  // namespace

size_t QuoteName(std::string_view name, const NameCharset& charset, char* out, size_t capacity) {
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    Output o{out, capacity};
    bool quoted = NeedsQuotes(p, name.size(), charset);
    if (quoted) Emit(o, "\"", 1);
    for (size_t at = 0; at < name.size();) {
        Piece piece = NextPiece(p + at, name.size() - at, charset);
        if (piece.Escaped) {
            for (size_t i = 0; i < piece.Count; ++i) EmitEscape(o, p[at + i]);
        } else if (p[at] == '"' || p[at] == '\\') {
            const char text[] = {'\\', static_cast<char>(p[at])};
            Emit(o, text, 2);
        } else {
            Emit(o, name.data() + at, piece.Count);
        }
        at += piece.Count;
    }
    if (quoted) Emit(o, "\"", 1);
    if (capacity > 0) out[o.Written] = '\0';
    return o.Needed;
}

NameCharset CharsetOfLocale() {
    NameCharset charset;
    if (LocaleNameSaysUtf8(CharsetLocaleName())) {
        charset.Utf8 = true;
        return charset;
    }
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        charset.Utf8 = true;
        return charset;
    }
    charset.RawC1 = CharsetHasC1Controls(nl_langinfo(CODESET));
    // A set of more than one byte per character that is not UTF-8 (EUC-JP,
    // GB18030) uses bytes a terminal may take for C1: none shown as they are.
    if (MB_CUR_MAX == 1)
        for (int b = 0xA0; b <= 0xFF; ++b) charset.HighValid[b - 0x80] = std::btowc(b) != WEOF;
    return charset;
}

namespace {
NameCharset Kept;
bool Known = false;
}  // namespace

const NameCharset& LocaleCharset() {
    if (!Known) Kept = CharsetOfLocale();
    Known = true;
    return Kept;
}
