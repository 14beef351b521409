// The peers of the program's start, Qt and SQLite only, on the data folder given.
// `startpeer FOLDER`: a window of the program's size with one table of the part lists
// (BZK, ARTN of "PARTLIST" in the order of its index on BZK, case-insensitive).
// `startpeer FOLDER window`: the program's first window built of plain Qt widgets: the
// buttons, the search row, the table of the lists and the table of the first list's
// lines with their sum. Each prints "painted" and the lists' rows in view once every table
// has painted its rows (after the paint that drew them), then ends with its peak memory; a
// folder without a readable list table ends at once with exit code 1.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace {

const char* const kListOrder = "SELECT BZK, ARTN FROM PARTLIST ORDER BY BZK COLLATE NOCASE";

// The rows of `view` that stand in its viewport.
int RowsInView(const QTableView* view)
{
    const QAbstractItemModel* model = view->model();
    int rows = 0;
    while (rows < model->rowCount() && view->viewport()->rect().intersects(view->visualRect(model->index(rows, 0))))
        ++rows;
    return rows;
}

// Prints "painted" and the rows of the lists' table in view after the paint pass in which the
// last of the watched tables drew its rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QTableView* lists) : lists_(lists) {}
    void Watch(QTableView* view)
    {
        waiting_.insert(view->viewport());
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && waiting_.erase(watched) && waiting_.empty())
            QTimer::singleShot(0, qApp, [this] {
                std::printf("painted %d\n", RowsInView(lists_));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        return false;
    }

private:
    const QTableView* lists_;
    std::set<QObject*> waiting_;
};

// The process's peak resident memory, as the program prints it ("peak 41234 kB").
void PrintPeakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("peak %lld kB\n", line.mid(6).trimmed().split(' ').value(0).toLongLong());
    std::fflush(stdout);
}

// One field of a list line: the quotes taken off, doubled quotes made single.
QString Unquote(QStringView field)
{
    if (field.size() >= 2 && field.front() == u'"' && field.back() == u'"')
        return field.mid(1, field.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return field.toString();
}

// Splits a line at the semicolons outside quotes.
QStringList SplitLine(QStringView line)
{
    QStringList fields;
    bool quoted = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u';' && !quoted) {
            fields << Unquote(line.mid(from, i - from));
            from = i + 1;
        }
    }
    fields << Unquote(line.mid(from));
    return fields;
}

// Cents of a German amount ("1.234,56").
qint64 Cents(QString amount)
{
    amount.remove(u'.');
    const qsizetype comma = amount.indexOf(u',');
    const qint64 whole = amount.left(comma < 0 ? amount.size() : comma).toLongLong();
    const QString fraction = comma < 0 ? QString() : (amount.mid(comma + 1) + QStringLiteral("00")).left(2);
    return whole * 100 + (whole < 0 ? -1 : 1) * fraction.toLongLong();
}

// The lines of the first list (twelve fields each) into `model`; the sum of the lines in cents.
qint64 FillFirstListLines(const QSqlDatabase& db, QStandardItemModel& model)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT DATA FROM PARTLIST ORDER BY BZK COLLATE NOCASE LIMIT 1")))
        throw std::runtime_error(q.lastError().text().toStdString());
    if (!q.next())
        return 0;
    const QString text = QString::fromUtf8(q.value(0).toByteArray());
    const qsizetype header = text.indexOf(QChar(8));
    model.setColumnCount(12);
    qint64 sum = 0;
    for (QStringView line : QStringView(text).mid(header + 1).split(u"\r\n", Qt::SkipEmptyParts)) {
        const QStringList fields = SplitLine(line);
        QList<QStandardItem*> row;
        for (int i = 0; i < 12; ++i)
            row << new QStandardItem(fields.value(i));
        model.appendRow(row);
        sum += Cents(fields.value(1)) * Cents(fields.value(6)) / 100;
    }
    return sum;
}

QPushButton* Button(QHBoxLayout* row, const QString& text)
{
    auto* b = new QPushButton(text);
    row->addWidget(b);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startpeer FOLDER [window]\n");
        return 2;
    }
    const bool wholeWindow = argc > 2 && QByteArray(argv[2]) == "window";
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/tramvik.db"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));   // no empty database made where none is
    if (!db.open()) {
        std::fprintf(stderr, "startpeer: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    int result = 0;
    try {
        QSqlQueryModel lists;
        lists.setQuery(QString::fromLatin1(kListOrder), db);
        if (lists.lastError().isValid())
            throw std::runtime_error(lists.lastError().text().toStdString());
        QStandardItemModel lines;
        QMainWindow window;
        auto* listView = new QTableView;
        PaintWatch watch(listView);
        listView->setModel(&lists);
        watch.Watch(listView);
        if (!wholeWindow) {
            window.setCentralWidget(listView);
        } else {
            auto* central = new QWidget;
            auto* column = new QVBoxLayout(central);
            auto* top = new QHBoxLayout;
            auto* header = new QLabel(QStringLiteral("Stücklisten bearbeiten"));
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
            top->addWidget(header);
            for (const char* text : {"Neu", "Bearbeiten", "Abbrechen", " Löschen", "Kopieren", "Preise erneuern"})
                Button(top, QString::fromUtf8(text));
            top->addWidget(new QCheckBox(QStringLiteral("+ Texte")));
            top->addStretch();
            column->addLayout(top);
            auto* search = new QHBoxLayout;
            auto* box = new QComboBox;
            box->setEditable(true);
            box->setMinimumWidth(250);
            search->addWidget(box);
            for (const char* text : {"Suchen", "Zurück", "Vor"})
                Button(search, QString::fromUtf8(text));
            search->addWidget(new QProgressBar);
            search->addWidget(new QLabel);
            search->addStretch();
            column->addLayout(search);
            const qint64 sum = FillFirstListLines(db, lines);
            auto* linesView = new QTableView;
            linesView->setModel(&lines);
            watch.Watch(linesView);
            auto* split = new QSplitter(Qt::Vertical);
            split->addWidget(listView);
            split->addWidget(linesView);
            column->addWidget(split, 1);
            column->addWidget(new QLabel(QStringLiteral("Summe/Netto: %1,%2")
                                             .arg(sum / 100)
                                             .arg(qAbs(sum % 100), 2, 10, QLatin1Char('0'))));
            window.setCentralWidget(central);
        }
        window.resize(1100, 680);
        window.show();
        result = app.exec();
    } catch (const std::runtime_error& e) {
        // the folder holds no readable list table: no start to time
        std::fprintf(stderr, "startpeer: %s\n", e.what());
        result = 1;
    }
    db.close();
    PrintPeakMemory();
    return result;
}
