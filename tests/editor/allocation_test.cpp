// The key loop runs without touching the heap: counted by replacing the
// global allocation functions in this test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "editor/editor_run.h"
#include "editor_harness.h"

namespace {
// Counts every call to the replaced operator new in this program, including calls from gtest and
// the library, which is why the test compares a before and after count.
long Allocations = 0;
}

// A zero-byte request asks malloc for one byte, so a distinct non-null pointer comes back. Failure
// throws as the standard operator does.
void* operator new(std::size_t size) {
    ++Allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both delete forms use free to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(KeyLoop, EditsColoursMovesAndRunsActionsWithoutAllocating) {
    StartEditorState(false);
    std::vector<ScriptKey> keys;
    for (int round = 0; round < 20; ++round) {
        for (int item = 1; item <= 6; ++item) {
            keys.push_back(Ext(Scan::Down));
            keys.push_back(ShiftExt(Scan::Right));
            keys.push_back(ShiftExt(Scan::Up));
        }
        keys.push_back(Ext(Scan::Down));  // item 7
        keys.push_back(Key(13));
        keys.push_back(Key('c'));
        keys.push_back(Ext(Scan::Down));  // item 8 .. back to the top
        keys.push_back(Ext(Scan::Down));
        keys.push_back(Ext(Scan::Down));
        keys.push_back(Key(13));          // item 10: the signature
        keys.push_back(Key('a'));
        keys.push_back(Key(13));
        keys.push_back(Ext(Scan::Home));
    }
    // The key list and the script are built before the count is taken, so their own growth is not
    // measured.
    ScriptKeys({});
    for (const ScriptKey& k : keys) ScriptAppend({k});
    long before = Allocations;
    // Running out of keys ends RunEditor with ScriptExhausted, so the catch is the normal way out
    // here.
    try {
        RunEditor();
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(Allocations - before, 0) << "allocations while the editor ran";
}

}  // namespace
