#pragma once
// Drives the editor with a scripted keyboard and reads back the screen.
#include <string>
#include <vector>

#include "scripted_kit.h"

// Fresh start: defaults for a colour or monochrome display, blank screen.
void StartEditorState(bool mono);
// Runs the editor on `keys`; stops where the script ends if it ends early.
void RunEditorScript(const std::vector<ScriptKey>& keys);

// The screen as 25 lines of UTF-8 text, and as 25 lines of attribute bytes in hex.
std::vector<std::string> ScreenLines();
std::vector<std::string> AttributeLines();

// Compares the screen with a golden file; QV_UPDATE_GOLDEN=1 rewrites it.
::testing::AssertionResult MatchesGolden(const std::string& name);

std::vector<ScriptKey> GoToItem(int item);
