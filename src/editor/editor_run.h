#pragma once
// The editor's run: the key loop, the menu actions and the save question.
#include <string_view>

void RunEditor();
void EditorLoop();
void ApplyColour();
void LoadCursors();
void ShowPrompt(std::string_view text);
void ClearStatusLine();
