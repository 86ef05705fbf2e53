// Shift_JIS bytes of a UTF-8 text, made by the system's own converter
// (iconv, or the code page 932 tables on Windows): independent of the
// program's byte escapes, so a wrong byte there cannot hide.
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
#include <iconv.h>

inline std::string sjis(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* to = &out[0];
    size_t to_left = out.size();
    const size_t done = iconv(cd, &in, &in_left, &to, &to_left);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) throw std::runtime_error("text not convertible");
    out.resize(out.size() - to_left);
    return out;
}
#endif
