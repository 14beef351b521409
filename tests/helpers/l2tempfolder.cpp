// A program for working-folder tests: prints the long-text working folder with a
// file made in it, waits L2_SLEEP milliseconds (or, with L2_WAIT_INPUT, until its
// input closes) and exits normally.
#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "longtext/storage/l2data.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString file = TOrderL2Data::NewTempFileName();
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
    f.close();
    std::printf("%s\n", GetL2TempFolder().toLocal8Bit().constData());
    std::fflush(stdout);
    if (std::getenv("L2_WAIT_INPUT"))
        while (std::fgetc(stdin) != EOF) {
        }
    if (const char* ms = std::getenv("L2_SLEEP"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    return 0;
}
