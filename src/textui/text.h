#pragma once
// A length-prefixed text of at most 255 code page 437 characters, held in
// place so that building one never allocates. Positions count from 1.
#include <algorithm>
#include <cstdint>
#include <string_view>

// The first `n` characters of `s`, all of it when shorter. Not substr: its
// range check would bring the C++ runtime's exceptions into the program.
constexpr std::string_view Leading(std::string_view s, size_t n) { return {s.data(), std::min(s.size(), n)}; }

struct Text {
    static constexpr int Capacity = 255;
    uint8_t Length = 0;
    char Chars[Capacity] = {};

    constexpr Text() = default;
    constexpr Text(std::string_view s) { Assign(s); }  // NOLINT: texts convert freely

    constexpr void Assign(std::string_view s) {
        Length = static_cast<uint8_t>(std::min<size_t>(s.size(), Capacity));
        std::copy_n(s.begin(), Length, Chars);
    }
    constexpr std::string_view View() const { return {Chars, Length}; }
    constexpr operator std::string_view() const { return View(); }  // NOLINT
    constexpr char& At(int position) { return Chars[position - 1]; }
    constexpr char At(int position) const { return Chars[position - 1]; }
    // Appends what fits; the rest is cut, as an assignment to the text would.
    constexpr void Append(std::string_view s) {
        size_t room = Capacity - Length;
        size_t n = std::min(room, s.size());
        std::copy_n(s.begin(), n, Chars + Length);
        Length = static_cast<uint8_t>(Length + n);
    }
    constexpr void AppendRepeated(char c, int count) {
        for (int i = 0; i < count && Length < Capacity; ++i) Chars[Length++] = c;
    }
};
