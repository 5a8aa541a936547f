// The keys a terminal's own description names. A terminal may spell a key in
// a way of its own (cons25's F1 is ESC [ M, vt52's arrows ESC A-D, sun's
// function keys ESC [ nnn z); its entry says so, and the decoder reads those
// strings before any built-in form.
#include "terminal/entry_keys.h"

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

}  // namespace

std::span<const KeyCapability> EntryKeyCapabilities() { return KeyCapabilities; }

void LoadEntryKeys(EntryKeyTable& table) {
    table.Count = 0;
    for (const KeyCapability& row : KeyCapabilities) {
        const char* bytes = TerminfoString(row.Name);
        if (bytes) AddEntryKey(table, bytes, row.Scan, row.Shift);
    }
}
