// Tests of error reports: German texts per error type, boxes, failing handlers, worker errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "foundation/apperrors.h"
#include "foundation/blobfields.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "foundation/htmllabel.h"
#include "foundation/variantstream.h"
#include "partlines/gridcells.h"
#include "platform/db/dbtypes.h"
#include "platform/stream/valuestream.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"

using namespace widgetkit;

namespace {
// Records every box instead of showing it.
struct Boxes : ::testing::Test {
    QList<TMessageBoxRequest> seen;
    void SetUp() override
    {
        // The hook gets a default-constructed answer straight back, so no test stops at a box
        // waiting for a user. It captures this, so each test installs it anew for its own list.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            seen << r;
            return TMessageBoxAnswer {};
        });
    }
    // An empty function takes out whatever reporter a test installed, so that it does not act in
    // the next one.
    void TearDown() override { SetSystemErrorReporter({}); }
};

// A form whose show handler fails.
class TFailingForm : public TForm {
public:
    using TForm::TForm;
    int shown = 0;
protected:
    void FormShow() override
    {
        // Counted before the throw, so the count proves that the handler ran although it never
        // returns normally.
        ++shown;
        // The text holds the characters that have a meaning in markup. The report must show them
        // as &lt;, &gt; and &amp;, otherwise <ARTIKEL> would be taken for a tag.
        throw db::DbError(db::ErrorKind::NoSuchTable, QStringLiteral("Tabelle <ARTIKEL> & Co fehlt"));
    }
};

// An object whose events fail.
class TFailingObject : public QObject {
protected:
    bool event(QEvent* e) override
    {
        // Only the user event fails. The other events go to QObject as usual.
        if (e->type() == QEvent::User)
            throw EFileError(QStringLiteral("Datei kaputt"), 5);
        return QObject::event(e);
    }
};

// Not derived from std::exception, so a handler for that base does not match it and there is no
// text to read. It takes a catch-all to stop it.
struct Unknown {};
}

TEST(ExceptionTexts, EveryTypeHasItsGermanText)
{
    struct Case {
        // Each row throws its own concrete type. Storing a ready exception under a common base
        // would cut it down to that base.
        std::function<void()> raise;
        QString text;
    } cases[] = {
        { [] { throw db::DbError(db::ErrorKind::General, QStringLiteral("Datenbankfehler ä")); }, "Datenbankfehler ä" },
        { [] { throw EFileError(QStringLiteral("Datei x fehlt"), 2); }, "Datei x fehlt" },
        { [] { throw EFOpenError(QStringLiteral("Datei a kann nicht geöffnet werden")); },
          "Datei a kann nicht geöffnet werden" },
        { [] { throw EReadError(QStringLiteral("Ungültig"), 7); }, "TXReader.EReadError: Ungültig At 7" },
        { [] { throw EVariantError(QStringLiteral("Variante ö")); }, "Variante ö" },
        { [] { throw EDecompressionError(); }, "Die Daten konnten nicht entpackt werden." },
        { [] { throw EInvalidGridOperation(QStringLiteral("Gitterindex außerhalb")); }, "Gitterindex außerhalb" },
        { [] { throw std::runtime_error("Grüße"); }, "Grüße" },
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // The exception arrives as a std::exception reference, so ExceptionText has to work
            // out the concrete type itself. The number given to EReadError becomes part of the
            // text ("At 7"), while the 2 given to EFileError does not.
            EXPECT_EQ(ExceptionText(e), c.text);
        }
    }
}

TEST_F(Boxes, ExceptionMessageShowsDataLiterally)
{
    const db::DbError e(db::ErrorKind::General, QStringLiteral("<a href=\"file:///bin/sh\">x</a>"));
    ShowExceptionMessage(e);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, "<B>Möglicher Fehler:</B><br>&lt;a href=&quot;file:///bin/sh&quot;&gt;x&lt;/a&gt;");
    // The label shows the tag as text and has no link anywhere.
    TSBHTM label;
    label.resize(400, 40);
    label.SetLines({ seen[0].text });
    label.Measure();
    EXPECT_EQ(label.DisplayText(), seen[0].text);
    // A grid with a step of two pixels finds a link area that is at least two pixels wide and
    // high. The assertion ends the test at the first hit.
    for (int y = 0; y < label.height(); y += 2)
        for (int x = 0; x < label.width(); x += 2)
            ASSERT_TRUE(label.LinkAt(QPoint(x, y)).isEmpty());
    // The introduction is the caller's own markup, so its line break stays a tag (written in small
    // letters afterwards), while the exception text behind it is still escaped.
    ShowExceptionMessage(e, QStringLiteral("Beim Speichern:<BR>"));
    EXPECT_TRUE(seen[1].text.startsWith("Beim Speichern:<br>&lt;a"));
}

TEST_F(Boxes, GuardReportsTheEscapedMessageAndNothingElse)
{
    // Three outcomes are covered: a known exception, an unknown one and success. Both failures
    // give false and one box each. The successful call gives true and adds none, hence the two
    // boxes expected below.
    EXPECT_FALSE(RunGuarded([] { throw EFileError(QStringLiteral("A < B"), 1); }));
    EXPECT_FALSE(RunGuarded([] { throw Unknown {}; }));
    EXPECT_TRUE(RunGuarded([] {}));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].kind, TMessageBoxKind::Message);
    EXPECT_EQ(seen[0].text, "A &lt; B");
    EXPECT_EQ(seen[0].caption, "Stücklisten-Modul");
    EXPECT_EQ(seen[1].text, "Unbekannter Fehler.");
}

TEST_F(Boxes, FailingShowHandlerIsReportedAndTheFormStillShows)
{
    TFailingForm form(nullptr, QStringLiteral("FFehler"));
    form.SetSetupKind(TFormSetupKind::None);
    ShowOffscreen(&form, QSize(200, 100));
    EXPECT_TRUE(form.isVisible());
    // One call and one box: the failed handler is neither repeated nor reported twice.
    EXPECT_EQ(form.shown, 1);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, "Tabelle &lt;ARTIKEL&gt; &amp; Co fehlt");
    EXPECT_EQ(seen[0].caption, "Stücklisten-Modul");
}

TEST_F(Boxes, FailingClickIsReportedAndTheNextClickWorks)
{
    TForm form(nullptr, QStringLiteral("FKnopf"));
    form.SetSetupKind(TFormSetupKind::None);
    auto* button = new TFlatButton(&form);
    button->setGeometry(10, 10, 80, 25);
    int clicks = 0;
    button->OnClick = [&](QObject*) {
        // Only the first click throws. The second runs the same handler to its end, so two clicks
        // with a single box show that the failure left the button usable.
        if (++clicks == 1)
            throw EFileError(QStringLiteral("Datei gesperrt"), 32);
    };
    ShowOffscreen(&form, QSize(200, 100));
    MouseClick(button, QPoint(5, 5));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, "Datei gesperrt");
    MouseClick(button, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(seen.size(), 1);
    // The exception leaves the handler in the middle of the mouse handling, and the button must
    // not stay pressed because of it.
    EXPECT_NE(button->State(), bsDown);
}

TEST_F(Boxes, TheApplicationCatchesWhatAnEventHandlerLetThrough)
{
    TFailingObject target;
    QEvent event(QEvent::User);
    // sendEvent delivers at once in the calling thread, so the box is already recorded when it
    // returns. The event counts as not handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, "Datei kaputt");
}

TEST_F(Boxes, SystemErrorsFromWorkersAreShownOnTheMainThread)
{
    QThread* shownOn = nullptr;
    // Replaces the fixture's hook with one that also notes the thread in which the box would
    // appear.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        seen << r;
        shownOn = QThread::currentThread();
        return TMessageBoxAnswer {};
    });
    InstallErrorReporting();
    QThread* worker = QThread::create([] { GetSpecialFolder(9999); });
    worker->start();
    worker->wait();
    delete worker;
    // wait() blocks this thread without running its event loop, so a report queued by the worker
    // cannot have arrived yet. An entry here would mean that the worker had shown the box itself.
    EXPECT_TRUE(seen.isEmpty());
    // qWaitFor processes events while it waits, which lets the queued report through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, widgetkit::kStateWaitMs));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(seen[0].text.startsWith("Systemfehler:<br>"));
}
