#pragma once
// A keyboard that plays a script of PC keys, for driving the program's logic.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "pc/scan_codes.h"

struct ScriptKey {
    int Char;   // 0 for an extended key
    int Scan;
    bool Shift;
};

inline ScriptKey Key(int c) { return {c, 0, false}; }
inline ScriptKey Ext(int scan) { return {0, scan, false}; }
inline ScriptKey ShiftExt(int scan) { return {0, scan, true}; }
inline ScriptKey ShiftKey(int c) { return {c, 0, true}; }

// Building scripts: one key `n` times; several runs of keys one after another.
inline std::vector<ScriptKey> Repeat(ScriptKey k, int n) { return std::vector<ScriptKey>(static_cast<size_t>(n), k); }
inline std::vector<ScriptKey> Join(std::initializer_list<std::vector<ScriptKey>> parts) {
    std::vector<ScriptKey> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Replaces the script. Keys are played in order.
void ScriptKeys(std::initializer_list<ScriptKey> keys);
void ScriptAppend(std::initializer_list<ScriptKey> keys);
size_t ScriptRemaining();
int BeepCount();
void ResetKit();  // empty script, no beeps, mono off

// Thrown when the program asks for a key the script does not have.
struct ScriptExhausted {};

// Called at the start of every key read, before the key is taken, so the
// effects of the previous key can be checked. Null turns it off.
using KeyReadObserver = void (*)();
void ObserveKeyReads(KeyReadObserver observer);

extern bool ScriptedMonoDisplay;
