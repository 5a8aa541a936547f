// The keys a terminal's own description names. A terminal may spell a key in
// a way of its own (cons25's F1 is ESC [ M, vt52's arrows ESC A-D, sun's
// function keys ESC [ nnn z); its entry says so, and the decoder reads those
// strings before any built-in form.
#include "terminal/entry_keys.h"

#include <cstring>

#include "pc/scan_codes.h"
#include "terminal/terminfo.h"

namespace {

// The shifted arrows (kLFT, kRIT, kri, kind) are in few entries; a missing
// capability simply adds nothing.
constexpr KeyCapability KeyCapabilities[] = {
    {"kcuu1", Scan::Up, false},    {"kcud1", Scan::Down, false},  {"kcub1", Scan::Left, false},
    {"kcuf1", Scan::Right, false}, {"khome", Scan::Home, false},  {"kend", Scan::End, false},
    {"kich1", Scan::Ins, false},   {"kdch1", Scan::Del, false},   {"kpp", Scan::PgUp, false},
    {"knp", Scan::PgDn, false},    {"kcbt", Scan::ShiftTab, true},
    {"kf1", Scan::F1, false},      {"kf2", Scan::F2, false},      {"kf3", Scan::F3, false},
    {"kf4", Scan::F4, false},      {"kf5", Scan::F5, false},      {"kf6", Scan::F6, false},
    {"kf7", Scan::F7, false},      {"kf8", Scan::F8, false},      {"kf9", Scan::F9, false},
    {"kf10", Scan::F10, false},    {"kf11", Scan::F11, false},    {"kf12", Scan::F12, false},
    {"kLFT", Scan::Left, true},    {"kRIT", Scan::Right, true},   {"kri", Scan::Up, true},
    {"kind", Scan::Down, true},
};
static_assert(sizeof KeyCapabilities / sizeof KeyCapabilities[0] <= MaxEntryKeys);

// Spellings whose meaning every terminal shares, whatever an entry says:
// Eterm's, screen.rxvt's and dvtm's entries name rxvt's Shift+Up as Shift+Down
// and the other way round; putty's name the plain arrows, which a PuTTY that
// ignores the cursor-key mode sends for Up and Down, as the shifted ones. An
// entry's string that one of these rows reads otherwise is left out, so the
// built-in reading holds.
struct FixedMeaning {
    const char* Bytes;
    uint8_t Scan;
    bool Shift;
};
constexpr FixedMeaning FixedMeanings[] = {
    {"\x1b[a", Scan::Up, true},    {"\x1b[b", Scan::Down, true},  {"\x1b[c", Scan::Right, true},
    {"\x1b[d", Scan::Left, true},  {"\x1b[A", Scan::Up, false},   {"\x1b[B", Scan::Down, false},
    {"\x1b[C", Scan::Right, false}, {"\x1b[D", Scan::Left, false},
};

bool Contradicts(const char* bytes, const KeyCapability& entry) {
    for (const FixedMeaning& fixed : FixedMeanings)
        if (std::strcmp(bytes, fixed.Bytes) == 0) return fixed.Scan != entry.Scan || fixed.Shift != entry.Shift;
    return false;
}

}  // namespace

std::span<const KeyCapability> EntryKeyCapabilities() { return KeyCapabilities; }

void LoadEntryKeys(EntryKeyTable& table) {
    table.Count = 0;
    for (const KeyCapability& row : KeyCapabilities) {
        const char* bytes = TerminfoString(row.Name);
        if (bytes && !Contradicts(bytes, row)) AddEntryKey(table, bytes, row.Scan, row.Shift);
    }
}
