// The shared test main: a fresh program folder per test, and hooks that fail unexpected boxes.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "editcontrols/messageboxform.h"
#include "foundation/application.h"
#include "foundation/messagebox.h"
#include "platform/formatsettings.h"
#include "platform/seams.h"

namespace {
// No test may open a box it does not expect, nor start the desktop's programs:
// the default hooks fail the test and answer at once.
TMessageBoxAnswer UnexpectedBox(const TMessageBoxRequest& r)
{
    ADD_FAILURE() << "unexpected message box: " << r.text.toStdString();
    return {};
}

bool UnexpectedDesktopOpen(const QString& target)
{
    ADD_FAILURE() << "unexpected desktop open: " << target.toStdString();
    return false;
}

// A modal window open for longer than a minute is closed and fails the test,
// so that no test blocks on a modal loop.
void WatchModalLoops()
{
    static QPointer<QWidget> watched;
    static int seconds = 0;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != watched) {
            watched = modal;
            seconds = 0;
            return;
        }
        if (!modal || ++seconds < 60)
            return;
        ADD_FAILURE() << "a modal window stayed open: " << modal->metaObject()->className();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(2);
        else
            modal->close();
    });
    timer->start(1000);
}

// QTest's key events leave the application's modifier state at the last event's modifiers (the
// release of Ctrl still carries Ctrl), so a test after one that typed Ctrl+key would find Ctrl
// held. A modifier let go with none held clears it, as a real keyboard's state would be.
void ReleaseHeldModifiers()
{
    if (QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier)
        return;
    QWindow window;
    QTest::keyRelease(&window, Qt::Key_Control, Qt::NoModifier);
    if (QGuiApplication::queryKeyboardModifiers() != Qt::NoModifier)
        ADD_FAILURE() << "the keyboard modifiers stay held: " << int(QGuiApplication::queryKeyboardModifiers());
}

void InstallDefaultHooks()
{
    SetMessageBoxHook(&UnexpectedBox);
    SetDesktopOpenHook(&UnexpectedDesktopOpen);
}

// Gives every test a fresh program folder, a temporary folder of its own (and with
// it its own "KVTempDir"), and the default format and seams.
class FreshProgramFolder : public ::testing::EmptyTestEventListener {
    const QString systemTemp_ = QDir::tempPath();
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QTemporaryDir> tmp_;
    void OnTestStart(const ::testing::TestInfo&) override
    {
        tmp_ = std::make_unique<QTemporaryDir>(systemTemp_ + "/tramvik-tmp-XXXXXX");
        // Open to pass through as the system one is: the private CUPS's filters run as another user.
        QFile::setPermissions(tmp_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
        qputenv("TMPDIR", tmp_->path().toLocal8Bit());
        dir_ = std::make_unique<QTemporaryDir>(systemTemp_ + "/tramvik-prog-XXXXXX");
        qputenv("TRAMVIK_PROGRAM_DIR", dir_->path().toLocal8Bit());
        // The user's data folder (spelling files) too.
        qputenv("XDG_DATA_HOME", (dir_->path() + "/data").toLocal8Bit());
        ResetGlobalFormat();
        InstallDefaultHooks();
        ReleaseHeldModifiers();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Windows the test closed go now, not while the next test runs.
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetSleepHook({});
        SetTickHook({});
        SetClockHook({});
        InstallDefaultHooks();
        dir_.reset();
        qputenv("TMPDIR", systemTemp_.toLocal8Bit());
        tmp_.reset();
    }
};
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's modules lie beside the built program, not beside the tests.
    if (qEnvironmentVariableIsEmpty("TRAMVIK_MODULE_DIR"))
        qputenv("TRAMVIK_MODULE_DIR", TEST_BINARY_DIR "/app");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    // A steady caret: two grabs of one editor then differ only by what was painted, not by
    // how long the machine took between them.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    InstallMessageBoxForm();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramFolder);
    WatchModalLoops();
    return RUN_ALL_TESTS();
}
