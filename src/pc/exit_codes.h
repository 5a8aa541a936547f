#pragma once
// Every code the program ends with, and nothing ends it with another: its
// runtime error numbers are DOS's own (150 and up: 150 + a DOS critical-error
// code, of which the host's errors give these three), and a signal n that
// ends it gives 128 + n, as after the signal's default action. The manual
// page's EXIT STATUS and RELIABILITY.md list the same codes; `ctest -L docs`
// holds them against this list.
enum ExitCode : int {
    ExitNormal = 0,
    // No terminal, or one the program cannot use; nothing was shown.
    ExitNoTerminal = 1,
    ExitFileNotFound = 2,
    ExitPathNotFound = 3,
    ExitTooManyOpenFiles = 4,
    ExitAccessDenied = 5,
    ExitDiskReadError = 100,
    ExitDiskWriteError = 101,
    ExitDriveNotReady = 152,
    ExitWriteFault = 160,
    ExitReadFault = 161,
    // Plus the number of the signal that ended the program.
    ExitBySignal = 128,
    // Ctrl-Break, the terminal's Ctrl+C.
    ExitBreak = 255,
};
