/*
 * Harness around the editor. It resets the scripted kit, Config and the screen to a known start,
 * feeds a key script to RunEditor, and turns the video buffer back into text. ScreenLines maps
 * each cell's code page 437 character to UTF-8, and AttributeLines writes each cell's attribute as
 * two hex digits. MatchesGolden joins both, with the text rows first, and either rewrites the
 * golden file or reports the first row that differs.
 */
#include <gtest/gtest.h>

#include "editor_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "config/config_record.h"
#include "editor/editor_run.h"
#include "pc/cp437.h"
#include "pc/video.h"
#include "textui/line_editor.h"

namespace {

// Encodes one code point in one, two or three bytes. For example, 0x2500 becomes E2 94 80: E0|2,
// then 80|14, then 80|00.
std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// A golden file is the name plus .txt under the directory QV_GOLDEN_DIR names.
std::string GoldenPath(const std::string& name) { return std::string(QV_GOLDEN_DIR) + "/" + name + ".txt"; }

}  // namespace

// The order matters. The kit is reset first, then Config is zeroed so that OptionDefaults and
// ApplyColourSet fill it from nothing, then the screen is cleared to attribute 7. InsertMode and
// FieldAttr are reset too, so line editing from one test cannot carry into the next.
void StartEditorState(bool mono) {
    ResetKit();
    std::memset(&Config, 0, sizeof Config);
    OptionDefaults(0);
    ApplyColourSet(mono ? MonoDefaults : ColourDefaults);
    ClearVideoBuffer(7);
    InsertMode = 1;
    FieldAttr = 15;
}

void RunEditorScript(const std::vector<ScriptKey>& keys) {
    // The script is emptied before appending, so keys left over from an earlier run are dropped.
    ScriptKeys({});
    for (const ScriptKey& k : keys) ScriptAppend({k});
    // When the keys run out RunEditor throws ScriptExhausted, which is swallowed so that a script
    // may stop mid-session.
    try {
        RunEditor();
    } catch (const ScriptExhausted&) {
    }
}

std::vector<std::string> ScreenLines() {
    std::vector<std::string> lines;
    // CellAt takes 1-based columns and rows.
    for (int row = 1; row <= ScreenRows; ++row) {
        std::string line;
        for (int col = 1; col <= ScreenCols; ++col) line += Utf8(Cp437ToUnicode(CellAt(col, row).Char));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> AttributeLines() {
    std::vector<std::string> lines;
    for (int row = 1; row <= ScreenRows; ++row) {
        std::string line;
        char hex[3];
        for (int col = 1; col <= ScreenCols; ++col) {
            std::snprintf(hex, sizeof hex, "%02X", CellAt(col, row).Attr);
            line += hex;
        }
        lines.push_back(line);
    }
    return lines;
}

::testing::AssertionResult MatchesGolden(const std::string& name) {
    std::vector<std::string> actual = ScreenLines();
    std::vector<std::string> attrs = AttributeLines();
    actual.insert(actual.end(), attrs.begin(), attrs.end());

    // With QV_UPDATE_GOLDEN set to 1, the current screen becomes the golden file and the check
    // always passes.
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        std::ofstream out(GoldenPath(name));
        for (const std::string& line : actual) out << line << '\n';
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(GoldenPath(name));
    if (!in) return ::testing::AssertionFailure() << "no golden file " << GoldenPath(name);
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    // A line-count mismatch is reported before any single row is compared.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "golden file has " << expected.size() << " lines";
    for (size_t i = 0; i < actual.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        // The first ScreenRows entries are text and the rest are attributes. With 25 rows, index
        // 27 reports the attributes of row 3 (27 mod 25 is 2, plus 1).
        bool isText = i < ScreenRows;
        return ::testing::AssertionFailure() << (isText ? "text" : "attributes") << " of row "
                                             << (i % ScreenRows) + 1 << " differ\n  expected: " << expected[i]
                                             << "\n  actual:   " << actual[i];
    }
    return ::testing::AssertionSuccess();
}

std::vector<ScriptKey> GoToItem(int item) {
    // Home comes first, so the count starts from item 1 whatever item was highlighted. GoToItem(1)
    // is Home alone, and GoToItem(4) is Home followed by three Downs.
    std::vector<ScriptKey> keys{Ext(Scan::Home)};
    for (int i = 1; i < item; ++i) keys.push_back(Ext(Scan::Down));
    return keys;
}
