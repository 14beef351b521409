// The long-text command set's shared settings, control panel, events, header and footer.
#pragma once
#include <QFont>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "longtext/actions/rvacomponents.h"
#include "longtext/editor/longtextedit.h"
#include "platform/colors.h"

class QColorDialog;
class QTextFormat;
class QWidget;
class TrvAction;

enum TrvSearchScope { rvssFromCursor, rvssAskUser, rvssGlobal };
// Formats of the open and insert dialogs; 7 stands for the document converters.
enum TrvFileOpenFilter { ffiRVF, ffiRTF, ffiTextANSI, ffiTextUnicode, ffiTextAuto, ffiCustom, ffiHTML };
// Formats of the save and export dialogs; 7 stands for the document converters.
enum TrvFileSaveFilter { ffeRVF, ffeRTF, ffeTextANSI, ffeTextUnicode, ffeCustom, ffeHTMLCSS, ffeHTML };
inline constexpr int kConverterFormat = 7;

// The process-wide values every command reads. Written through a
// TRVAControlPanel; all panels share them.
struct TRVASettings {
    QString DialogFontName = QStringLiteral("MS Sans Serif");
    bool UseThemes = true;   // kept; nothing reads it
    QPointer<TLongTextEdit> DefaultControl;
    QPointer<QColorDialog> ColorDialog;
    Qt::PenStyle TableGridStyle = Qt::DotLine;
    QString RVFFilter = QStringLiteral("Langtext-Dateien (*.rvf)|*.rvf");
    QString DefaultExt = QStringLiteral("rvf");
    QString RVFormatTitle = QStringLiteral("Langtext-Format");
    QString DefaultFileName = QStringLiteral("Untitled.rvf");
    TrvFileSaveFilter DefaultFileFormat = ffeRVF;
    bool AutoDeleteUnusedStyles = true;
    QPointer<TRVAddictSpell3> RVAddictSpell3;
    QPointer<TRVAddictThesaurus3> RVAddictThesaurus3;
    QPointer<TRvHtmlImporter> RVHTMLImporter;
    bool ActionsEnabled = true;
    bool UseHelpFiles = true;
    bool AddColorNameToHints = true;
    int DefaultMargin = 5;
    TColor DefaultColor = tcolor::clWindow;
    QPointer<TRVPrint> RVPrint;
    bool ShowSoftPageBreaks = true;
    QString Language = QStringLiteral("German");
    bool RVFLocalizable = true;
    bool XMLLocalizable = true;
    TrvSearchScope SearchScope = rvssAskUser;
};
const TRVASettings& RVASettings();
// The number page numbering starts at.
int& RVAFirstPageNumber();
// The table grid-line style of every editor; Qt::NoPen: grid lines off.
Qt::PenStyle TableGridLineStyle();
void SetTableGridLineStyle(Qt::PenStyle style);
// The dialogs' font: DialogFontName when installed, else the application font.
QFont RVADialogFont();

// The component through which a form sets the process-wide values.
class TRVAControlPanel : public QObject {
    Q_OBJECT
public:
    explicit TRVAControlPanel(QObject* parent = nullptr);
    // Empties the six component references for every panel and command.
    ~TRVAControlPanel() override;

    bool UseThemes() const;
    QString DialogFontName() const;
    void SetDialogFontName(const QString& v);
    TLongTextEdit* DefaultControl() const;
    void SetDefaultControl(TLongTextEdit* v);
    QColorDialog* ColorDialog() const;
    void SetColorDialog(QColorDialog* v);
    Qt::PenStyle TableGridStyle() const;
    // Also the grid-line style, unless the grid lines are off.
    void SetTableGridStyle(Qt::PenStyle v);
    QString RVFFilter() const;
    void SetRVFFilter(const QString& v);
    QString DefaultExt() const;
    void SetDefaultExt(const QString& v);
    QString RVFormatTitle() const;
    void SetRVFormatTitle(const QString& v);
    QString DefaultFileName() const;
    void SetDefaultFileName(const QString& v);
    TrvFileSaveFilter DefaultFileFormat() const;
    void SetDefaultFileFormat(TrvFileSaveFilter v);
    bool AutoDeleteUnusedStyles() const;
    void SetAutoDeleteUnusedStyles(bool v);
    TRVAddictSpell3* RVAddictSpell3() const;
    void SetRVAddictSpell3(TRVAddictSpell3* v);
    TRVAddictThesaurus3* RVAddictThesaurus3() const;
    void SetRVAddictThesaurus3(TRVAddictThesaurus3* v);
    TRvHtmlImporter* RVHTMLImporter() const;
    void SetRVHTMLImporter(TRvHtmlImporter* v);
    bool ActionsEnabled() const;
    void SetActionsEnabled(bool v);
    bool UseHelpFiles() const;
    void SetUseHelpFiles(bool v);
    bool AddColorNameToHints() const;
    void SetAddColorNameToHints(bool v);
    int DefaultMargin() const;
    void SetDefaultMargin(int v);
    TColor DefaultColor() const;
    void SetDefaultColor(TColor v);
    TRVPrint* RVPrint() const;
    void SetRVPrint(TRVPrint* v);
    bool ShowSoftPageBreaks() const;
    void SetShowSoftPageBreaks(bool v);
    QString Language() const;
    // Only "German"; another name raises "Invalid language: " + name.
    void SetLanguage(const QString& name);
    bool RVFLocalizable() const;
    void SetRVFLocalizable(bool v);
    bool XMLLocalizable() const;
    void SetXMLLocalizable(bool v);
    TrvSearchScope SearchScope() const;
    void SetSearchScope(TrvSearchScope v);

    // After the panel's values were set as a whole: the grid-line style follows.
    void Loaded();
};

// The colour names the colour pickers show (messages 243 to 282).
const QStringList& RVAColorNames();

// Events through which the hosting editor customises the commands.
using TRVStyleNeededEvent = std::function<void(TrvAction* sender, const QTextFormat& styleInfo, int& styleNo)>;
using TRVAddStyleEvent = std::function<void(TrvAction* sender, const QTextFormat& styleInfo)>;
using TRVAEditEvent = std::function<void(TrvAction* sender, TLongTextEdit* edit)>;
using TRVCustomFileOperationEvent =
    std::function<void(TrvAction* sender, TLongTextEdit* edit, const QString& fileName, int operation,
                       TrvFileSaveFilter& saveFormat, int& customFilterIndex, bool& success)>;
using TRVADownloadEvent = std::function<void(TrvAction* sender, const QString& source)>;

// The one event holder of the process.
class TRVAEvents {
public:
    // Pictures fetched while HTML is read, by lower-cased web address (empty: failed).
    QMap<QString, QByteArray>* ImageCache = nullptr;
    // The command reading HTML at the moment.
    QPointer<TrvAction> CurrentAction;
    // The editor reading; its window is disabled while a picture downloads.
    QPointer<TLongTextEdit> ImportEditor;
    // Relative and bare picture paths load only from this folder's tree (an HTML file's);
    // empty: none. Whole "file:" addresses load wherever they are.
    QString ImportFolder;
    int ImportDepth = 0;
    TRVAddStyleEvent OnAddStyle;
    TRVStyleNeededEvent OnStyleNeeded;
    TRVAEditEvent OnMarginsChanged;
    TRVCustomFileOperationEvent OnCustomFileOperation;
    TRVADownloadEvent OnDownload;

    ~TRVAEvents();
    void DoAddStyle(TrvAction* action, const QTextFormat& styleInfo);
    // -1: not decided.
    int DoStyleNeeded(TrvAction* action, const QTextFormat& styleInfo);
    void DoMarginsChanged(TrvAction* action, TLongTextEdit* edit);
    // The handler's success; false without a handler or when it throws. The
    // two values are copied back only on success of operation 0 (open).
    bool DoCustomFileOperation(TrvAction* action, TLongTextEdit* edit, const QString& fileName, int operation,
                               TrvFileSaveFilter& saveFormat, int& customFilterIndex);
    // The picture-import bracket of HTML reading (nested brackets share the outer cache).
    void BeginImageImport(TrvAction* action, TLongTextEdit* editor = nullptr);
    void EndImageImport();
    // A picture of imported HTML as bytes: fetched, loaded or the placeholder
    // (see importimage.h).
    QByteArray ImportImage(const QString& location, int width, int height);
    void DoDownload(TrvAction* action, const QString& source);
    // The registered picture resizer shrinks the picture.
    void ShrinkImportedPicture(QByteArray& graphic);
};
TRVAEvents& RVAEvents();
// The event holder when it exists.
TRVAEvents* RVAEventsIfAny();

// Page header and footer of printing.
struct THFInfo {
    QFont Font;
    QString Text;
    unsigned char Alignment = 2;   // 0 left, 1 right, 2 centre
    bool PrintOnFirstPage = true;
};
THFInfo& GetHeaderInfo();
THFInfo& GetFooterInfo();

// The clipboard commands on a plain edit box or an editable combo box:
// 0 can serve, 1 has a selection, 2 clipboard has text, 3 can undo, 4 copy,
// 5 cut, 6 paste, 7 undo.
bool RVAEditControlHandler(QWidget* control, int command);

// Program start and end of the command set.
void InitRVActions();
void FinalizeRVActions();

// Arms the refresh of every command's state (see rvaction.h).
void RVAScheduleUpdate();
