#pragma once
// What the host needs settled before the program does anything else.

// Makes writes to a closed pipe or past the file size limit fail with an
// error the caller reports, and learns where the program's own file is.
void HostInit();
