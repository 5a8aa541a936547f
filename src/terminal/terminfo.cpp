#include "terminal/terminfo.h"

#include <term.h>

TerminfoLoad LoadTerminfo(const char* term, int fd) {
    TERMINAL* previous = cur_term;
    int err = 0;
    bool loaded = setupterm(term, fd, &err) == 0;
    if (previous && cur_term != previous) del_curterm(previous);
    if (loaded) return TerminfoLoad::Loaded;
    return err == 1 ? TerminfoLoad::Hardcopy : TerminfoLoad::Unknown;
}

const char* TerminfoString(const char* name) {
    if (!cur_term) return nullptr;
    const char* cap = tigetstr(name);
    return cap == nullptr || cap == reinterpret_cast<const char*>(-1) ? nullptr : cap;
}

bool TerminfoFlag(const char* name) { return cur_term && tigetflag(name) > 0; }

int TerminfoNumber(const char* name) {
    if (!cur_term) return -1;
    int n = tigetnum(name);
    return n < 0 ? -1 : n;
}

const char* TerminfoParam(const char* capability, int first, int second) {
    return capability ? tiparm(capability, first, second) : nullptr;
}
