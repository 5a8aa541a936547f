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

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Skips the printf-like part after a '%' exactly as the library reads it:
// ':' (after which '-' is a flag, not a subtraction), '#', ' ', '.' and
// digits. Read any other way, a '%s' could hide from this check and not
// from the library.
const char* SkipFormat(const char* p) {
    bool minusIsFlag = false;
    for (;; ++p) {
        if (*p == ':') {
            minusIsFlag = true;
        } else if (!(*p == '#' || *p == ' ' || *p == '.' || IsDigit(*p) || (*p == '-' && minusIsFlag))) {
            return p;
        }
    }
}

}  // namespace

bool ParametersAreNumbers(const char* capability) {
    if (!capability) return false;
    for (const char* p = capability; *p; ++p) {
        if (*p != '%') continue;
        p = SkipFormat(p + 1);
        switch (*p) {
            case '\0': return false;  // cut short
            case 's':
            case 'l': return false;  // pops a string
            case 'p':
                if (p[1] < '1' || p[1] > '9') return false;
                ++p;
                break;
            case 'P':
            case 'g':
                if (!IsLetter(p[1])) return false;
                ++p;
                break;
            case '\'':
                if (p[1] == '\0' || p[2] != '\'') return false;
                p += 2;
                break;
            case '{':
                ++p;
                while (IsDigit(*p)) ++p;
                if (*p != '}') return false;
                break;
            default: break;
        }
    }
    return true;
}

const char* TerminfoNumericString(const char* name) {
    const char* cap = TerminfoString(name);
    return ParametersAreNumbers(cap) ? cap : nullptr;
}

const char* TerminfoParam(const char* capability, int first, int second) {
    if (!ParametersAreNumbers(capability)) return nullptr;
    // All nine, so that a string naming a parameter the caller has no use for reads a zero.
    return tiparm(capability, first, second, 0, 0, 0, 0, 0, 0, 0);
}
