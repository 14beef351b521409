// The bare peer of the program's start, Qt and SQLite only: a window of the program's
// size with one table of the part lists (BZK, ARTN of "PARTLIST" by BZK) of the data
// folder given; prints "painted" after the table's first paint, then ends.
#include <QApplication>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {

class PaintedTable : public QTableView {
protected:
    void paintEvent(QPaintEvent* e) override
    {
        QTableView::paintEvent(e);
        if (std::exchange(painted_, true))
            return;
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startpeer FOLDER\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/tramvik.db"));
    if (!db.open())
        return 1;
    int result = 0;
    {
        QSqlQueryModel model;
        model.setQuery(QStringLiteral("SELECT BZK, ARTN FROM PARTLIST ORDER BY BZK"), db);
        QMainWindow window;
        auto* view = new PaintedTable;
        view->setModel(&model);
        window.setCentralWidget(view);
        window.resize(1100, 680);
        window.show();
        result = app.exec();
    }
    db.close();
    return result;
}
