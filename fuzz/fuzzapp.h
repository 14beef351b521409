// The Qt application of a fuzz target that lays out text or makes widgets: offscreen,
// made once in LLVMFuzzerInitialize.
#pragma once
#include <QApplication>
#include <QTextDocument>
#include <cstdio>

namespace fuzzapp {

inline void Start(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // fonts are found once here, not within the first input's time bound
    QTextDocument warm;
    warm.setPlainText(QStringLiteral("Schraube M8"));
    (void)warm.size();
}

// A finding: the broken property on stderr, then the trap libFuzzer reports.
inline void Check(const QString& broken)
{
    if (broken.isEmpty())
        return;
    std::fprintf(stderr, "round trip: %s\n", qPrintable(broken));
    __builtin_trap();
}

} // namespace fuzzapp
