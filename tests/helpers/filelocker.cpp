// Holds an advisory lock on a file for a while, as another program of the
// suite would: filelocker <file> <exclusive|shared> <milliseconds>
// Prints "locked" once the lock is held (or "failed"), then sleeps and exits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <QString>

#include "platform/filelock.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: filelocker <file> <exclusive|shared> <milliseconds>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const FileLock::Mode mode = std::strcmp(argv[2], "shared") == 0 ? FileLock::Mode::Shared
                                                                      : FileLock::Mode::Exclusive;
    const int ms = std::atoi(argv[3]);
    FileLock lock;
    if (!lock.tryLock(path, mode, true)) {
        std::printf("failed\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
}
