// The article search as the adapter opens it: a class registered under the adapter's
// FinderClassName that cannot take the request is named to the user.
#include <gtest/gtest.h>

#include <QStringList>
#include <optional>

#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "manager/finderadapter.h"
#include "uikit/channels.h"
#include "uikit/formbase.h"

namespace {

// A channel window without the request operation.
class TNoRequestWindow : public TFTorvelChannel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TNoRequestWindow(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
};

// A class known by name that is no window.
class TNotAWindow : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TNotAWindow() = default;
};

} // namespace

TEST(FinderWindow, AClassThatCannotTakeTheRequestIsNamed)
{
    RegisterClass<TNoRequestWindow>();
    RegisterClass<TNotAWindow>();
    QStringList messages;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        messages << r.text;
        return TMessageBoxAnswer{};
    });
    int shown = 0;
    SetModalFormHook([&](TForm*) -> std::optional<int> {
        ++shown;
        return 2;
    });
    const struct {
        const char* className;
        const char* message;
    } cases[] = {
        {"TNoRequestWindow", "Die Artikelsuche [TNoRequestWindow] nimmt keine Anfrage an."},
        {"TNotAWindow", "Die Artikelsuche [TNotAWindow] ist kein Fenster."},
    };
    for (const auto& c : cases) {
        messages.clear();
        TPartsFinderCustomInterface adapter;
        adapter.FinderClassName = QString::fromLatin1(c.className);
        adapter.ShowFinder(TPartsFinderCustomInterface::BuildRequest(false, true, QString(),
                                                                     QStringLiteral("Bezeichnung1"), QPoint(1, 1), 1, -1));
        ASSERT_EQ(messages.size(), 1) << c.className;
        EXPECT_TRUE(messages[0].endsWith(QString::fromUtf8(c.message))) << messages[0].toStdString();
    }
    EXPECT_EQ(shown, 0);
    SetModalFormHook({});
    SetMessageBoxHook({});
    UnregisterClass(&TNoRequestWindow::staticMetaObject);
    UnregisterClass(&TNotAWindow::staticMetaObject);
}

#include "test_finderwindow.moc"
