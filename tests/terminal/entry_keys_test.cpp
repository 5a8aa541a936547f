// The key strings of real terminal descriptions, read with setupterm on a
// named TERM (no terminal needed) and decoded to the PC keys they name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "pc/scan_codes.h"
#include "terminal/entry_keys.h"
#include "terminal/keydecode.h"
#include "terminal/terminfo.h"

namespace {

// Loads one named description as the program's own, and the decoder's view of it.
class Entry {
public:
    explicit Entry(const char* term) {
        int devNull = open("/dev/null", O_WRONLY);
        Loaded = LoadTerminfo(term, devNull) == TerminfoLoad::Loaded;
        close(devNull);
        if (!Loaded) return;
        LoadEntryKeys(Keys);
        // The driver's usual erase character.
        Options.CtrlHIsCtrlBackspace = CtrlHIsCtrlBackspace(0x7F, TerminfoString("kbs"));
        Options.EntryKeys = &Keys;
    }

    DecodeResult Decode(const std::string& bytes, bool settled) const {
        return DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), settled, Options);
    }

    bool Loaded = false;
    EntryKeyTable Keys;
    DecodeOptions Options;
};

const char* const Terminals[] = {"cons25", "sun",  "ansi", "vt52", "st-256color", "xterm-256color",
                                 "rxvt-unicode-256color", "linux"};

TEST(EntryKeys, EveryKeyStringOfAnEntryIsThePcKeyItNames) {
    for (const char* term : Terminals) {
        Entry entry(term);
        ASSERT_TRUE(entry.Loaded) << term << ": terminal description missing (ncurses-term)";
        int listed = 0;
        for (const KeyCapability& cap : EntryKeyCapabilities()) {
            const char* bytes = TerminfoString(cap.Name);
            if (bytes == nullptr) continue;
            ++listed;
            for (bool settled : {false, true}) {
                DecodeResult r = entry.Decode(bytes, settled);
                ASSERT_EQ(r.Status, DecodeStatus::Key) << term << " " << cap.Name;
                EXPECT_EQ(r.Length, std::string(bytes).size()) << term << " " << cap.Name;
                EXPECT_EQ(r.Key.Char, 0) << term << " " << cap.Name;
                EXPECT_EQ(r.Key.Scan, cap.Scan) << term << " " << cap.Name;
                EXPECT_EQ(r.Key.Shift, cap.Shift) << term << " " << cap.Name;
            }
        }
        EXPECT_GE(listed, 7) << term;  // the arrows and a few more in every one of them
    }
}

// What each key capability means, written out: cons25 lists all but the
// shifted arrows, which xterm lists.
struct MeaningCase {
    const char* Term;
    const char* Name;
    int Scan;
    bool Shift;
};

const MeaningCase Meanings[] = {
    {"cons25", "kcuu1", Scan::Up, false},    {"cons25", "kcud1", Scan::Down, false},
    {"cons25", "kcub1", Scan::Left, false},  {"cons25", "kcuf1", Scan::Right, false},
    {"cons25", "khome", Scan::Home, false},  {"cons25", "kend", Scan::End, false},
    {"cons25", "kich1", Scan::Ins, false},   {"cons25", "kdch1", Scan::Del, false},
    {"cons25", "kpp", Scan::PgUp, false},    {"cons25", "knp", Scan::PgDn, false},
    {"cons25", "kcbt", Scan::ShiftTab, true},
    {"cons25", "kf1", Scan::F1, false},      {"cons25", "kf2", Scan::F2, false},
    {"cons25", "kf3", Scan::F3, false},      {"cons25", "kf4", Scan::F4, false},
    {"cons25", "kf5", Scan::F5, false},      {"cons25", "kf6", Scan::F6, false},
    {"cons25", "kf7", Scan::F7, false},      {"cons25", "kf8", Scan::F8, false},
    {"cons25", "kf9", Scan::F9, false},      {"cons25", "kf10", Scan::F10, false},
    {"cons25", "kf11", Scan::F11, false},    {"cons25", "kf12", Scan::F12, false},
    {"xterm-256color", "kLFT", Scan::Left, true}, {"xterm-256color", "kRIT", Scan::Right, true},
    {"xterm-256color", "kri", Scan::Up, true},    {"xterm-256color", "kind", Scan::Down, true},
};

TEST(EntryKeys, EachCapabilityIsThePcKeyItsNameSays) {
    for (const MeaningCase& c : Meanings) {
        Entry entry(c.Term);
        ASSERT_TRUE(entry.Loaded) << c.Term;
        const char* bytes = TerminfoString(c.Name);
        ASSERT_NE(bytes, nullptr) << c.Term << " " << c.Name;
        DecodeResult r = entry.Decode(bytes, false);
        ASSERT_EQ(r.Status, DecodeStatus::Key) << c.Term << " " << c.Name;
        EXPECT_EQ(r.Key.Char, 0) << c.Term << " " << c.Name;
        EXPECT_EQ(r.Key.Scan, c.Scan) << c.Term << " " << c.Name;
        EXPECT_EQ(r.Key.Shift, c.Shift) << c.Term << " " << c.Name;
    }
}

// Every capability the program reads has its meaning written above.
TEST(EntryKeys, EveryCapabilityReadHasAWrittenMeaning) {
    for (const KeyCapability& cap : EntryKeyCapabilities()) {
        bool written = false;
        for (const MeaningCase& c : Meanings) written = written || std::string(c.Name) == cap.Name;
        EXPECT_TRUE(written) << cap.Name;
    }
}

struct BytesCase {
    const char* Term;
    std::string Bytes;
    int Char, Scan;
    bool Shift;
};

const std::string E = "\x1b";

class EntryBytesTest : public ::testing::TestWithParam<BytesCase> {};

// The spellings that the built-in forms read otherwise (or not at all), and
// the built-in forms that still work beside an entry.
TEST_P(EntryBytesTest, TheEntrysSpellingWinsAndTheRestStillWorks) {
    const BytesCase& c = GetParam();
    Entry entry(c.Term);
    ASSERT_TRUE(entry.Loaded) << c.Term;
    DecodeResult r = entry.Decode(c.Bytes, false);
    ASSERT_EQ(r.Status, DecodeStatus::Key) << c.Term;
    EXPECT_EQ(r.Length, c.Bytes.size()) << c.Term;
    EXPECT_EQ(r.Key.Char, c.Char) << c.Term;
    EXPECT_EQ(r.Key.Scan, c.Scan) << c.Term;
    EXPECT_EQ(r.Key.Shift, c.Shift) << c.Term;
}

INSTANTIATE_TEST_SUITE_P(Terminals, EntryBytesTest, ::testing::Values(
    BytesCase{"cons25", E + "[M", 0, Scan::F1, false},   // not a mouse report here
    BytesCase{"cons25", E + "[P", 0, Scan::F4, false},   // not F1
    BytesCase{"cons25", E + "[L", 0, Scan::Ins, false},
    BytesCase{"cons25", E + "[I", 0, Scan::PgUp, false},
    BytesCase{"cons25", E + "[X", 0, Scan::F12, false},
    BytesCase{"cons25", "\x7f", 0, Scan::Del, false},     // not Backspace
    BytesCase{"cons25", "\x08", 8, 0, false},             // its Backspace
    BytesCase{"cons25", E + "[1;2C", 0, Scan::Right, true},
    BytesCase{"sun", "\x7f", 0, Scan::Del, false},
    BytesCase{"sun", E + "[224z", 0, Scan::F1, false},
    BytesCase{"sun", E + "[214z", 0, Scan::Home, false},
    BytesCase{"sun", E + "[247z", 0, Scan::Ins, false},
    BytesCase{"ansi", E + "[L", 0, Scan::Ins, false},
    BytesCase{"vt52", E + "P", 0, Scan::F1, false},       // not a string's introducer
    BytesCase{"vt52", E + "A", 0, Scan::Up, false},       // not Alt+Shift+A
    BytesCase{"vt52", E + "D", 0, Scan::Left, false},
    BytesCase{"vt52", E + "x", 0, Scan::AltX, false},
    BytesCase{"vt52", E + "[A", 0, Scan::Up, false},
    BytesCase{"st-256color", E + "[2~", 0, Scan::Ins, false},
    BytesCase{"st-256color", E + "[3~", 0, Scan::Del, false},
    BytesCase{"linux", E + "\t", 0, Scan::ShiftTab, true},
    BytesCase{"linux", E + "[[A", 0, Scan::F1, false},
    BytesCase{"rxvt-unicode-256color", E + "[c", 0, Scan::Right, true},
    BytesCase{"rxvt-unicode-256color", E + "[2$", 0, Scan::Ins, true},
    BytesCase{"xterm-256color", E + "OH", 0, Scan::Home, false},
    BytesCase{"xterm-256color", E + "[1;5C", 0, Scan::CtrlRight, false},
    // Entries that name rxvt's Shift rows the other way round: the terminals
    // send ESC [ a for Shift+Up, as every rxvt does.
    BytesCase{"Eterm", E + "[a", 0, Scan::Up, true},
    BytesCase{"Eterm", E + "[b", 0, Scan::Down, true},
    BytesCase{"screen.rxvt", E + "[a", 0, Scan::Up, true},
    BytesCase{"screen.rxvt", E + "[b", 0, Scan::Down, true},
    BytesCase{"dvtm", E + "[a", 0, Scan::Up, true},
    BytesCase{"dvtm", E + "[b", 0, Scan::Down, true},
    // putty's kri and kind are the plain arrows, which a PuTTY that ignores
    // the cursor-key mode sends for Up and Down.
    BytesCase{"putty", E + "[A", 0, Scan::Up, false},
    BytesCase{"putty", E + "[B", 0, Scan::Down, false},
    BytesCase{"putty-256color", E + "[A", 0, Scan::Up, false},
    BytesCase{"putty-256color", E + "[B", 0, Scan::Down, false},
    BytesCase{"putty-256color", E + "[1;2A", 0, Scan::Up, true}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(EntryKeys, ABeginningOfAnEntrysKeyWaitsAndSettlesAsTheBuiltInReading) {
    Entry sun("sun");
    ASSERT_TRUE(sun.Loaded);
    EXPECT_EQ(sun.Decode(E + "[22", false).Status, DecodeStatus::Incomplete);
    Entry vt52("vt52");
    ASSERT_TRUE(vt52.Loaded);
    DecodeResult esc = vt52.Decode(E, true);
    ASSERT_EQ(esc.Status, DecodeStatus::Key);
    EXPECT_EQ(esc.Key.Char, 27);
}

TEST(EntryKeys, OnlyKeyStringsThatBeginWithAControlAreTaken) {
    EntryKeyTable table;
    EXPECT_TRUE(AddEntryKey(table, "\x1b[A", Scan::Up, false));
    EXPECT_TRUE(AddEntryKey(table, "\x7f", Scan::Del, false));
    EXPECT_FALSE(AddEntryKey(table, "", Scan::Up, false));
    EXPECT_FALSE(AddEntryKey(table, "a", Scan::Up, false));            // typing must still type
    EXPECT_FALSE(AddEntryKey(table, "\x1b[1;2;3;4;5;6;7;8A", Scan::Up, false));  // longer than any key
    EXPECT_FALSE(AddEntryKey(table, nullptr, Scan::Up, false));
    EXPECT_EQ(table.Count, 2);
}

}  // namespace
