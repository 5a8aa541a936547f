#include "host/start.h"

#include <csignal>

#include "host/own_file.h"

void HostInit() {
    // At their defaults these end the program on the spot, the terminal left
    // raw: SIGPIPE when standard error is a pipe nobody reads, SIGXFSZ when a
    // save meets the file size limit. Ignored, the write fails (EPIPE, EFBIG)
    // and the save reports it like any other failure.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    FindOwnFile();
}
