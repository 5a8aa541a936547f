// The kit's start-up, before anything else runs: the terminal's description
// and the character set, the terminal made the controlling one, the way out
// to it, the session's modes and signals, then what the key reader takes
// from them.
#include "pc/kit.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_screen.h"
#include "terminal/terminal_session.h"

void KitInit() {
    TerminalLoad();
    TakeControllingTerminal();
    TerminalOutputOpen();
    SessionStart();
    InputStart();
}
