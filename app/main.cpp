#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

// Start-up: until the part-list manager window exists, the program shows an
// empty main window titled with the application title and the data folder.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stücklisten-Modul"));
    QMainWindow window;
    const QStringList args = QApplication::arguments();
    const QString dataFolder = args.size() > 1 ? args.at(1) : QString();
    window.setWindowTitle(QStringLiteral("Stücklisten-Modul"));
    auto* label = new QLabel(dataFolder.isEmpty()
                                 ? QStringLiteral("Kein Datenverzeichnis angegeben.")
                                 : QStringLiteral("Datenverzeichnis: %1").arg(dataFolder.toHtmlEscaped()));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(900, 600);
    window.show();
    return app.exec();
}
