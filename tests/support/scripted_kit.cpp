/*
 * Stands in for the console kit with a scripted keyboard and no-op screen calls, with its state
 * kept in file-scope variables. KitReadKey pops script keys and splits an extended key into two
 * reads: first 0, then its scan code held in KeptScan. ResetKit clears all of this state between
 * tests.
 */
#include "scripted_kit.h"

#include <deque>

#include "pc/kit.h"

bool ScriptedMonoDisplay = false;

namespace {
std::deque<ScriptKey> Script;
int KeptScan = -1;
bool LastShift = false;
int Beeps = 0;
KeyReadObserver Observer = nullptr;
}  // namespace

void ScriptKeys(std::initializer_list<ScriptKey> keys) {
    Script.assign(keys.begin(), keys.end());
    // Drops a scan still held from the previous script, so the new script starts on a fresh key.
    KeptScan = -1;
}

void ScriptAppend(std::initializer_list<ScriptKey> keys) { Script.insert(Script.end(), keys.begin(), keys.end()); }

size_t ScriptRemaining() { return Script.size(); }
int BeepCount() { return Beeps; }

void ResetKit() {
    Script.clear();
    KeptScan = -1;
    LastShift = false;
    Beeps = 0;
    ScriptedMonoDisplay = false;
    Observer = nullptr;
}

void ObserveKeyReads(KeyReadObserver observer) { Observer = observer; }

void KitInit() {}

int KitReadKey() {
    // The observer runs before every read, including the read that returns a held scan.
    if (Observer) Observer();
    if (KeptScan >= 0) {
        int scan = KeptScan;
        KeptScan = -1;
        return scan;
    }
    if (Script.empty()) throw ScriptExhausted{};
    ScriptKey k = Script.front();
    Script.pop_front();
    LastShift = k.Shift;
    // Only keys with a zero char and a nonzero scan are split. LastShift is not changed on the
    // second read, so it reports the Shift of the key that was split.
    if (k.Char == 0 && k.Scan != 0) {
        KeptScan = k.Scan;
        return 0;
    }
    return k.Char;
}

bool KitKeyPressed() { return KeptScan >= 0 || !Script.empty(); }
bool KitShiftHeld() { return LastShift; }
void KitBeep() { ++Beeps; }
bool KitDisplayIsMono() { return ScriptedMonoDisplay; }
void KitEnterTextMode(bool) {}
void KitLeaveTextMode() {}
void KitClearScreen() {}
