// Calculation modules run on grid rows: the module list, its menu and the run.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractButton;
class ToxPopupMenu;
namespace db {
class MemTable;
}

// The context of a module run, given by the caller.
class TCalcStrings : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCalcStrings(QObject* owner = nullptr) : QObject(owner) {}
    QStringList Helper;
    QStringList HelperFlags;
    QString ConnectPath;
    QString CPAdressID;
    // After a "WRITE" result, once per "Helper" row (Helper holds the row's list).
    virtual void InsertCalcResults() {}
    // After results 1, 3 and 4 when a "Helper" row came back.
    virtual void AfterRunWithoutWrite() {}
};
void RegisterCalcStrings();

class TServertype {
public:
    int GetServerType() const { return 1; }
};
TServertype& Servertype();

// Field `index` of a module entry (caption, module file, bitmap file, compress
// flag "1"/"0", tab-separated); "Missing Handler" when the line has no such field.
QString ModuleEntryField(int index, const QString& line);

// The caller's part of a run: Before = 1 before the module runs (rows may be
// added, ConnectPath changed), 0 after a "WRITE".
using TCalcCallback = std::function<void(void* data, const QString& mappingName, db::MemTable& table,
                                         QString& connectPath, int flag, int before, bool compress)>;

// The run's results.
enum : int { CalcNotRun = 0, CalcRan = 1, CalcWrite = 2, CalcWriteExtern = 3, CalcWriteExternError = 4 };
constexpr int MaxCalcTableBytes = 1000000;

// Modules of "CalcINI" for a button and its pop-up menu.
class TPopupCalc {
public:
    QString Mask = QStringLiteral("*USERCALC.INI");

    // Caption, width and visibility from the button file of the slot.
    void InitButton(const QString& slot, QAbstractButton* button, const QString& pathContext);
    // The module entries of the mask whose "PATHS" fit the context.
    void ListModules(const QString& pathContext);
    const QStringList& Modules() const { return modules_; }
    // One item per module, sorted by plain caption; a single module runs at once.
    void BuildMenu(ToxPopupMenu* menu, const QString& pathContext, TCalcStrings* context, TCalcCallback callback,
                   void* callbackData);
    // Runs the module of an entry.
    int RunEntry(const QString& line);

private:
    QStringList modules_;
    TCalcStrings* context_ = nullptr;
    TCalcCallback callback_;
    void* callbackData_ = nullptr;
};

// Writes the exchange table into the mapping, runs the module and acts on the
// "ACTION" it returns; results as above. Errors are shown and give 0 or 1.
int RunCalcModuleExchange(bool compress, const QString& moduleFile, TCalcStrings* context, int flag,
                          const TCalcCallback& callback, void* callbackData);
// Runs a library (CalcModuleRun), a "PIPE…" program through the suite exchange
// or another program, waiting for it in its folder. False when nothing ran.
bool RunCalcModule(const QString& moduleFile, const QString& arguments, const QString& dataText);

// A list as it travels in a blob: CR LF lines in Windows-1252, zlib level 1 with compress.
QByteArray CalcListToBlob(const QStringList& list, bool compress);
QStringList CalcBlobToList(const QByteArray& blob);
