// Shift_JIS bytes of a UTF-8 text, made by the system's own converter: on
// Windows its code page 932 tables, elsewhere the build machine's iconv, run
// at build time over the tests' texts (sjis_table.sh), so the tests need no
// converter where they run, under an emulator too. Either way independent of
// the program's byte escapes, so a wrong byte there cannot hide.
#pragma once

#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>

inline std::string sjis(const std::string& utf8)
{
    std::wstring wide(utf8.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      &wide[0], static_cast<int>(wide.size()));
    if (n <= 0) throw std::runtime_error("not UTF-8");
    std::string out(utf8.size() * 2 + 8, '\0');
    const int m = WideCharToMultiByte(932, 0, wide.data(), n, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
    if (m <= 0) throw std::runtime_error("no code page 932");
    out.resize(static_cast<size_t>(m));
    return out;
}
#else
#include "sjis_table.h"

inline std::string sjis(const std::string& utf8)
{
    for (const sjis_entry& e : sjis_table) {
        if (utf8 == e.utf8) return e.bytes;
    }
    throw std::runtime_error("no Shift_JIS bytes made for \"" + utf8 + "\" (only literals in tests/*.cpp are)");
}
#endif
