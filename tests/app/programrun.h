// Test support: the real program's environment with the paint probe, a silent player, menu actions.
#pragma once
#include <QAction>
#include <QMenu>
#include <QProcessEnvironment>

#include "platform/soundplayer.h"
#include "support/testsupport.h"

// The real program's environment in a test: the test's program folder, the paint
// probe that closes the window once it stands, the offscreen platform.
inline QProcessEnvironment ProbeEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TRAMVIK_PROGRAM_DIR", testsupport::ProgramFolder());
    env.insert("TRAMVIK_PAINT_PROBE", "quit");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Sounds of the program under test go nowhere.
class SilentPlayer : public TSoundPlayer {
public:
    bool Play(const QByteArray&) override { return true; }
    void Stop() override {}
    bool IsPlaying() const override { return false; }
};

// The menu's action whose text, without its "&", is `text`; null when there is none.
inline QAction* MenuAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text().remove(QLatin1Char('&')) == text)
            return a;
    return nullptr;
}
