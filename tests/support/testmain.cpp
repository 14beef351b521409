#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "platform/formatsettings.h"
#include "platform/seams.h"

namespace {
// Gives every test a fresh program folder and the default format and seams.
class FreshProgramFolder : public ::testing::EmptyTestEventListener {
    std::unique_ptr<QTemporaryDir> dir_;
    void OnTestStart(const ::testing::TestInfo&) override
    {
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tramvik-prog-XXXXXX");
        qputenv("TRAMVIK_PROGRAM_DIR", dir_->path().toLocal8Bit());
        ResetGlobalFormat();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        SetSleepHook({});
        SetTickHook({});
        SetClockHook({});
        dir_.reset();
    }
};
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramFolder);
    return RUN_ALL_TESTS();
}
