// One end of a drag between two programs on a real X display. The window
// stands at the given place; what happens is written to standard output, a
// line at a time. The program ends by itself after a minute.
//   dndpeer row-accept|row-refuse|row-none X Y   drags the row "Schraube M8" on a press
//   dndpeer files X Y FILE...                      drags the files on a press
//   dndpeer link X Y                               drags a web link with its text on a press
//   dndpeer form X Y                               a form with the form drop helper
//   dndpeer handler X Y                            a window with only the row handler and an edit
//   dndpeer dropper X Y                            an edit taking dropped text and web links
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include "foundation/droptarget.h"
#include "tablegrids/formdragdrop.h"
#include "tablegrids/rowdrag.h"
#include "uikit/rowdrop.h"

namespace {

void Say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString Digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// The row of the tests: its record and the digest of the record's bytes.
TKVDragDropRecord Row()
{
    TKVDragDropRecord record;
    QByteArray content = "Name=Schraube M8;Menge=3";
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    FillDragDropRecord(record, QStringLiteral("TVirtualDataset      "), &stream);
    record.SetTexts(QStringLiteral("Schraube M8"), QStringLiteral("DB1"));
    return record;
}

// A window that runs `start` when the left button goes down in it.
class PressWindow : public QWidget {
public:
    std::function<void()> start;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && start)
            QTimer::singleShot(0, this, start);
    }
};

// Reports the state after every drop on the application (once it was handled).
class DropWatch : public QObject {
public:
    std::function<void()> after;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter && !entered_) {
            entered_ = true;
            Say(QStringLiteral("enter"));
        }

        if (event->type() == QEvent::Drop && after)
            QTimer::singleShot(0, this, after);
        return false;
    }

private:
    bool entered_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    const QString mode = args[0];
    const QPoint at(args[1].toInt(), args[2].toInt());
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });

    PressWindow window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(QRect(at, QSize(200, 200)));
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(10, 10, 180, 24);
    std::unique_ptr<TKVDragDropHandler> handler;
    std::unique_ptr<TIDragDrop> form;
    std::unique_ptr<TDMTextTarget> dropper;
    DropWatch watch;
    app.installEventFilter(&watch);

    if (mode.startsWith(QLatin1String("row-"))) {
        handler = std::make_unique<TKVDragDropHandler>(&window);
        if (mode == QLatin1String("row-accept"))
            handler->OnDrop = [](QObject*, Qt::DropAction, bool& proceed) { proceed = true; };
        else if (mode == QLatin1String("row-refuse"))
            handler->OnDrop = [](QObject*, Qt::DropAction, bool& proceed) { proceed = false; };
        handler->OnBuildDropData = [](QMimeData* data) {
            BuildGridDropData(data, QStringLiteral("42"), QStringLiteral("1005"), gdMoveToArticle, QStringLiteral("DB1"));
        };
        window.start = [&] {
            const TKVDragDropRecord record = Row();
            Say(QStringLiteral("record %1").arg(Digest(record.ToBytes())));
            Say(QStringLiteral("dragging"));
            Say(QStringLiteral("result %1").arg(int(handler->Execute(QStringLiteral("Schraube M8"), &record))));
        };
    } else if (mode == QLatin1String("files") || mode == QLatin1String("link")) {
        window.start = [&] {
            auto* data = new QMimeData;
            if (mode == QLatin1String("files")) {
                QList<QUrl> urls;
                for (const QString& file : args.mid(3))
                    urls << QUrl::fromLocalFile(file);
                data->setUrls(urls);
            } else {
                data->setUrls({QUrl(QStringLiteral("https://example.org/x"))});
                data->setText(QStringLiteral("Schraube M8"));
            }
            auto* drag = new QDrag(&window);
            drag->setMimeData(data);
            Say(QStringLiteral("dragging"));
            Say(QStringLiteral("result %1").arg(int(drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction))));
        };
    } else if (mode == QLatin1String("form")) {
        form = std::make_unique<TIDragDrop>(&window);
        form->OnDropData = [](QWidget*, TDropSetOtherStruct& d) {
            Say(QStringLiteral("data kind=%1 own=%2 record=%3 files=%4")
                    .arg(d.kind)
                    .arg(d.ownDrag)
                    .arg(d.kind == 3 ? Digest(d.record.ToBytes()) : QString())
                    .arg(QString(d.files).replace(QLatin1String("\r\n"), QLatin1String("|"))));
        };
        form->OnDropText = [](QWidget*, const QString& text) { Say(QStringLiteral("text ") + text); };

        form->OnDragLeave = [](QObject*) { Say(QStringLiteral("leave")); };
    } else if (mode == QLatin1String("handler")) {
        handler = std::make_unique<TKVDragDropHandler>(&window);
        watch.after = [edit] { Say(QStringLiteral("dropped edit=") + edit->text()); };
    } else if (mode == QLatin1String("dropper")) {
        dropper = std::make_unique<TDMTextTarget>(&window);
        dropper->SetAcceptedFormats(TDMTextTarget::fmUrl | TDMTextTarget::fmText);
        dropper->AddDropper(edit);
        dropper->SetAcceptorControl(&window);
        watch.after = [edit] { Say(QStringLiteral("dropped edit=") + edit->text()); };
    } else {
        return 2;
    }

    window.show();
    // Ready once the window is mapped where it was asked to stand.
    QTimer ready;
    ready.setInterval(20);
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()) {
            ready.stop();
            Say(QStringLiteral("ready %1 %2").arg(window.geometry().x()).arg(window.geometry().y()));
        }
    });
    ready.start();
    return app.exec();
}
