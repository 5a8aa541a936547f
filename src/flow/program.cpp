/*
 * Runs the program once from start to end. It checks its own file and reads the video mode, then
 * sets the line editor's insert mode and field colour. StartUp then picks colour or mono defaults
 * from what the terminal reports, loads the configuration and enters text mode before the editor
 * runs; afterwards the cursor and screen are restored and ExitNormal is returned.
 */
#include "flow/program.h"

#include "config/config_messages.h"
#include "config/config_record.h"
#include "editor/editor_run.h"
#include "flow/self_check.h"
#include "pc/exit_codes.h"
#include "pc/kit.h"
#include "pc/video.h"
#include "textui/line_editor.h"
#include "textui/screen.h"

uint8_t MonoDisplay = 0;

namespace {
constexpr uint8_t AdapterMda = 1, AdapterVga = 6;
constexpr int MonoTextMode = 2, ColourTextMode = 3;
}  // namespace

DisplayInfo DetectDisplay() {
    // A terminal has no adapter to probe; what it reports of its colours decides.
    bool mono = KitDisplayIsMono();
    // Only two adapter classes come out here: MDA with Monochrome 1 when the terminal is mono, VGA
    // with 0 otherwise.
    return {mono ? AdapterMda : AdapterVga, static_cast<uint8_t>(mono ? 1 : 0)};
}

void SetTextMode(int mode) {
    ClearVideoBuffer(7);
    VideoCursor.Shape = CursorShape::Normal;
    KitEnterTextMode(mode == MonoTextMode);
}

void ClearScreen() { KitClearScreen(); }

void StartUp() {
    MonoDisplay = DetectDisplay().Monochrome;
    OptionDefaults(0);
    // Option defaults, then the colour set for this display, are in place before LoadConfig runs.
    ApplyColourSet(MonoDisplay == 1 ? MonoDefaults : ColourDefaults);
    LoadConfig();
    SetTextMode(MonoDisplay == 1 ? MonoTextMode : ColourTextMode);
}

int RunProgram() {
    KitInit();
    CheckProgramFile();
    ReadVideoMode();
    InsertMode = 1;
    FieldAttr = 15;
    StartUp();
    RunEditor();
    NormalCursor();
    ClearScreen();
    return ExitNormal;
}
