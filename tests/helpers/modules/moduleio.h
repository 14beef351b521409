// The module side of the calculation exchange, written apart from the program's
// code: the shared-memory object "/" + mapping name holds the table as CSV lines
// ("Ident","ValueA" as Base64,"ValueB"), Windows-1252, ended by a NUL.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace moduleio {

inline std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline void Append(const std::string& file, const std::string& text)
{
    if (file.empty())
        return;
    if (FILE* f = std::fopen(file.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// The content up to the first NUL.
inline std::string ReadMapping(const char* name)
{
    const int fd = ::shm_open((std::string("/") + name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return "<no mapping>";
    struct stat st{};
    ::fstat(fd, &st);
    std::string out;
    if (st.st_size > 0) {
        void* view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            const char* p = static_cast<const char*>(view);
            out.assign(p, strnlen(p, size_t(st.st_size)));
            ::munmap(view, size_t(st.st_size));
        }
    }
    ::close(fd);
    return out;
}

// Writes bytes from offset 0; with `terminate` a NUL follows.
inline void WriteMapping(const char* name, const std::string& bytes, bool terminate)
{
    const int fd = ::shm_open((std::string("/") + name).c_str(), O_RDWR, 0);
    if (fd < 0)
        return;
    struct stat st{};
    ::fstat(fd, &st);
    const size_t n = std::min(size_t(st.st_size), bytes.size() + (terminate ? 1 : 0));
    void* view = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
        std::memcpy(view, bytes.c_str(), n);
        ::munmap(view, size_t(st.st_size));
    }
    ::close(fd);
}

inline void ShrinkMapping(const char* name, off_t size)
{
    const int fd = ::shm_open((std::string("/") + name).c_str(), O_RDWR, 0);
    if (fd >= 0) {
        ::ftruncate(fd, size);
        ::close(fd);
    }
}

inline std::string Base64(const std::string& in)
{
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    if (i + 1 == in.size()) {
        const unsigned v = uint8_t(in[i]) << 16;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

inline std::string Compress(const std::string& in)
{
    uLongf size = compressBound(uLong(in.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()), 1);
    out.resize(size);
    return out;
}

inline std::string Row(const std::string& ident, const std::string& blob, const std::string& value)
{
    return "\"" + ident + "\"," + (blob.empty() ? std::string() : "\"" + Base64(blob) + "\"") + ",\"" + value + "\"\r\n";
}

// Acts as $CALCMODULE_MODE says: WRITE (with a "Helper" row holding
// $CALCMODULE_HELPER, compressed when $CALCMODULE_COMPRESS is 1), WRITEEXTERN,
// WRITEEXTERNERROR, junk (no NUL anywhere), shrink (object cut to 10 bytes);
// anything else leaves the table. What it got goes to $CALCMODULE_RECORD.
inline void Run(const char* mappingName)
{
    Append(Env("CALCMODULE_RECORD"), std::string("name ") + mappingName + "\n" + ReadMapping(mappingName) + "\n");
    const std::string mode = Env("CALCMODULE_MODE");
    if (mode == "WRITE" || mode == "WRITEEXTERN" || mode == "WRITEEXTERNERROR") {
        std::string helper = Env("CALCMODULE_HELPER") + "\r\n";
        if (Env("CALCMODULE_COMPRESS") == "1")
            helper = Compress(helper);
        WriteMapping(mappingName, Row("Verinfo", "", "V5") + Row("Helper", helper, "") + Row("ACTION", "", mode), true);
    } else if (mode == "junk") {
        WriteMapping(mappingName, std::string(1100000, 'J'), false);
    } else if (mode == "shrink") {
        ShrinkMapping(mappingName, 10);
    }
}

} // namespace moduleio
