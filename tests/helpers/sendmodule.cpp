// A send module for provider tests. It sleeps SENDMODULE_SLEEP milliseconds,
// appends its arguments (one "[...]" line each) and then its current folder to
// the file named by SENDMODULE_LOG, and when SENDMODULE_RESULT is set writes
// that text into the result file: the first argument with its extension
// replaced by ".jsonresult".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (const char* sleepMs = std::getenv("SENDMODULE_SLEEP"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleepMs)));
    if (const char* log = std::getenv("SENDMODULE_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%d\n", argc - 1);
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "[%s]\n", argv[i]);
            char cwd[4096];
            std::fprintf(f, "%s\n", ::getcwd(cwd, sizeof cwd) ? cwd : "?");
            std::fclose(f);
        }
    }
    const char* result = std::getenv("SENDMODULE_RESULT");
    if (result && argc > 1) {
        std::string name = argv[1];
        const size_t slash = name.rfind('/');
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            name.resize(dot);
        name += ".jsonresult";
        if (FILE* f = std::fopen(name.c_str(), "w")) {
            std::fputs(result, f);
            std::fclose(f);
        }
    }
    return 0;
}
