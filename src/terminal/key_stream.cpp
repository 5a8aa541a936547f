// The stream of keys across reads: what one read leaves for the next. A
// sequence cut by a pause is held for its tail, an over-long one is dropped
// to its final byte, a control string is dropped to its end, and between the
// paste markers bytes are text.
#include <algorithm>

#include "terminal/keydecode.h"
#include "terminal/keydecode_grammar.h"

using KeyGrammar::DecodeText;
using KeyGrammar::IsFinal;
using KeyGrammar::IsIntermediate;
using KeyGrammar::IsParameter;
using KeyGrammar::PasteMark;
using KeyGrammar::PasteMarkScan;
using KeyGrammar::ScanPasteMark;
using KeyGrammar::ScanString;
using KeyGrammar::StringScan;
using KeyGrammar::Swallow;
using KeyGrammar::Wait;

namespace {

// Drops the rest of an over-long sequence: parameters and intermediates, then
// its final byte. Any other byte ends it and is read afresh.
size_t SkipRest(KeyDecoder& d, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (i < n && (IsParameter(b[i]) || IsIntermediate(b[i]))) ++i;
    if (i < n) {
        if (IsFinal(b[i])) ++i;
        d.Skipping = false;
    }
    return i;
}

// What a result leaves for the bytes after it.
void Remember(KeyDecoder& d, const uint8_t* source, const DecodeResult& r) {
    switch (r.Cut) {
        case SequenceCut::None: return;
        case SequenceCut::TooLong: d.Skipping = true; return;
        case SequenceCut::StringOpen:
            d.InString = true;
            d.StringLength = static_cast<uint16_t>(r.Length);
            return;
        case SequenceCut::PasteStart: d.InPaste = true; return;
        case SequenceCut::Paused:
            d.HeldCount = static_cast<uint8_t>(r.Length);
            std::copy_n(source, r.Length, d.Held);
            d.HeldIsLoneEsc = r.Length == 1;
            return;
    }
}

// Reads the bytes as the tail of the held beginning. Incomplete while the tail
// may go on; Swallowed with Length 0 when the bytes do not continue it.
DecodeResult ContinueHeld(KeyDecoder& d, const uint8_t* b, size_t n, bool settled) {
    bool tail = !d.HeldIsLoneEsc || b[0] == '[' || b[0] == 'O';
    size_t held = d.HeldCount;
    size_t take = std::min(n, MaxSequence - held);
    uint8_t joined[MaxSequence];
    std::copy_n(d.Held, held, joined);
    std::copy_n(b, take, joined + held);
    DecodeResult r = tail ? DecodeKey(joined, held + take, settled, d.Options) : Swallow(0);
    if (r.Status == DecodeStatus::Incomplete) return r;
    d.HeldCount = 0;
    if (r.Length <= held) return Swallow(0);
    Remember(d, joined, r);
    r.Length -= held;
    return r;
}

// The rest of a string that began in an earlier read.
DecodeResult ContinueString(KeyDecoder& d, const uint8_t* b, size_t n, bool settled) {
    StringScan s = ScanString(b, n, settled, d.StringLength, d.Options);
    if (s.Open && s.Length == 0) return Wait(Patience::EscWait);  // an Esc or half an 8-bit control: ST or a new key
    d.InString = s.Open;
    d.StringLength = static_cast<uint16_t>(d.StringLength + s.Length);
    return Swallow(s.Length);
}

// Between the paste markers every byte is text; only the markers are not. A
// start marker inside a paste (pasted text that held one) marks nothing. A
// paste whose end marker does not come within the tail wait ends there.
DecodeResult DecodePasted(KeyDecoder& d, const uint8_t* b, size_t n, bool settled) {
    PasteMarkScan mark = ScanPasteMark(b, n, d.Options);
    if (mark.Mark == PasteMark::Partial && !settled) return Wait(Patience::TailWait);
    if (mark.Mark == PasteMark::Start) return Swallow(mark.Length);
    if (mark.Mark != PasteMark::None) {
        d.InPaste = false;
        return Swallow(mark.Length);
    }
    DecodeResult r = DecodeText(b, n, settled, d.Options);
    if (r.Status == DecodeStatus::Incomplete) r.Wait = Patience::TailWait;
    r.Key.Pasted = true;
    return r;
}

}  // namespace

DecodeResult DecodeNext(KeyDecoder& d, const uint8_t* bytes, size_t count, bool settled) {
    if (count == 0) return Wait(PendingWait(d));
    if (d.InString) {
        DecodeResult r = ContinueString(d, bytes, count, settled);
        if (r.Status == DecodeStatus::Incomplete || r.Length > 0) return r;
    }
    if (d.InPaste) return DecodePasted(d, bytes, count, settled);
    if (d.Skipping) {
        size_t skipped = SkipRest(d, bytes, count);
        if (skipped > 0) return Swallow(skipped);
    }
    if (d.HeldCount > 0) {
        DecodeResult r = ContinueHeld(d, bytes, count, settled);
        if (r.Status == DecodeStatus::Incomplete || r.Length > 0) return r;
    }
    DecodeResult r = DecodeKey(bytes, count, settled, d.Options);
    Remember(d, bytes, r);
    return r;
}

Patience PendingWait(const KeyDecoder& d) {
    if (d.InString) return Patience::EscWait;
    if (d.InPaste || d.HeldCount > 0 || d.Skipping) return Patience::TailWait;
    return Patience::None;
}

void ForgetTail(KeyDecoder& d) {
    d.HeldCount = 0;
    d.Skipping = false;
    d.InString = false;
    d.InPaste = false;
}
