#pragma once
// What a host error code means to the program: the DOS error number it
// stands for, and what it means in a user's words.
#include <cstddef>

// A host error code: the DOS error number it stands for when reading and
// when writing, and what it means in a user's words.
struct HostError {
    int Error;
    int Reading;
    int Writing;
    const char* Words;
};

// The row of `error` (an errno value or a refusal of files.h), or null for
// one the table does not list.
const HostError* FindHostError(int error);

// `error` in a user's words, into `out`: the table's, or for an error it does
// not list the system's own, begun in lower case.
void WordsFor(int error, char* out, size_t capacity);
