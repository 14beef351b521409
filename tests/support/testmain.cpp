#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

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

void InstallDefaultHooks()
{
    SetMessageBoxHook(&UnexpectedBox);
    SetDesktopOpenHook(&UnexpectedDesktopOpen);
}

// Gives every test a fresh program folder and the default format and seams.
class FreshProgramFolder : public ::testing::EmptyTestEventListener {
    std::unique_ptr<QTemporaryDir> dir_;
    void OnTestStart(const ::testing::TestInfo&) override
    {
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tramvik-prog-XXXXXX");
        qputenv("TRAMVIK_PROGRAM_DIR", dir_->path().toLocal8Bit());
        ResetGlobalFormat();
        InstallDefaultHooks();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        SetSleepHook({});
        SetTickHook({});
        SetClockHook({});
        InstallDefaultHooks();
        dir_.reset();
    }
};
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramFolder);
    return RUN_ALL_TESTS();
}
