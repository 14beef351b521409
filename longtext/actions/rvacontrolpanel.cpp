// The long-text command set's shared settings, control panel, events, header and footer.
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/rvasysdialogs.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextFormat>
#include <stdexcept>

#include "foundation/apperrors.h"
#include "longtext/actions/picturecommands.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvamessages.h"

namespace {

// Holds the state shared by all long-text commands in function-local statics, each created at its
// first use. Control panels keep no values of their own: their getters and setters reach the one
// settings object, and setters that go through Write also arm a refresh of the command states.
// Event handlers, header and footer sit in resettable holders that are filled on demand.
// InitRVActions puts the state back to its defaults and FinalizeRVActions releases the holders.
// The clipboard handler for plain edit boxes stands apart and uses none of this state.
TRVASettings& Settings()
{
    static TRVASettings settings;
    return settings;
}

// The style in force, kept apart from the TableGridStyle setting: it can be Qt::NoPen while the
// setting still remembers which style to use.
Qt::PenStyle& GridLineStyle()
{
    static Qt::PenStyle style = Qt::DotLine;
    return style;
}

// A pointer rather than a plain static, so that RVAEventsIfAny can tell whether the holder exists
// and FinalizeRVActions can destroy it early.
std::unique_ptr<TRVAEvents>& EventsHolder()
{
    static std::unique_ptr<TRVAEvents> events;
    return events;
}

std::unique_ptr<THFInfo>& HeaderHolder()
{
    static std::unique_ptr<THFInfo> info;
    return info;
}

std::unique_ptr<THFInfo>& FooterHolder()
{
    static std::unique_ptr<THFInfo> info;
    return info;
}

QStringList& ColorNames()
{
    static QStringList names;
    return names;
}

// Caches forty names, where index i is message 243 + i: index 0 is 243 and index 39 is 282. The
// colour picker looks its tool tips up by the same index, so the order must match the colour
// table. Clearing first makes a reload replace the list instead of doubling it.
void LoadColorNames()
{
    QStringList& names = ColorNames();
    names.clear();
    for (int n = 243; n <= 282; ++n)
        names << RVAMessage(n);
}

// For settings whose change should refresh the commands. It does not compare old and new, so
// writing an equal value arms the refresh too.
template <class T, class V>
void Write(T& field, const V& value)
{
    field = value;
    RVAScheduleUpdate();
}

} // namespace

const TRVASettings& RVASettings() { return Settings(); }

// Returned by reference: callers change the number by assigning to the result, and no refresh is
// armed.
int& RVAFirstPageNumber()
{
    static int first = 1;
    return first;
}

Qt::PenStyle TableGridLineStyle() { return GridLineStyle(); }

// Changes only the style in force; the TableGridStyle setting keeps its value.
void SetTableGridLineStyle(Qt::PenStyle style)
{
    GridLineStyle() = style;
}

QFont RVADialogFont()
{
    QFont font = QApplication::font();
    const QString name = Settings().DialogFontName;
    // Qt would silently substitute a family that is not installed, hence the check. Only the
    // family is replaced; size and weight stay those of the application font. An empty name, as
    // after FinalizeRVActions, gives the application font unchanged.
    if (!name.isEmpty() && QFontDatabase::families().contains(name, Qt::CaseInsensitive))
        font.setFamily(name);
    return font;
}

const QStringList& RVAColorNames()
{
    // Serves callers that ask before InitRVActions has filled the list.
    if (ColorNames().isEmpty())
        LoadColorNames();
    return ColorNames();
}

// ---- control panel ----

TRVAControlPanel::TRVAControlPanel(QObject* parent) : QObject(parent) {}

// The references are shared, so destroying one panel clears them even if another panel set them.
// They are assigned directly, not through Write, and one refresh at the end covers all six.
TRVAControlPanel::~TRVAControlPanel()
{
    TRVASettings& s = Settings();
    s.DefaultControl = nullptr;
    s.ColorDialog = nullptr;
    s.RVPrint = nullptr;
    s.RVHTMLImporter = nullptr;
    s.RVAddictSpell3 = nullptr;
    s.RVAddictThesaurus3 = nullptr;
    RVAScheduleUpdate();
}

bool TRVAControlPanel::UseThemes() const { return Settings().UseThemes; }
QString TRVAControlPanel::DialogFontName() const { return Settings().DialogFontName; }
void TRVAControlPanel::SetDialogFontName(const QString& v) { Settings().DialogFontName = v; }
TLongTextEdit* TRVAControlPanel::DefaultControl() const { return Settings().DefaultControl; }

void TRVAControlPanel::SetDefaultControl(TLongTextEdit* v)
{
    // Setting the same editor again arms no refresh.
    if (Settings().DefaultControl != v)
        Write(Settings().DefaultControl, v);
}

QColorDialog* TRVAControlPanel::ColorDialog() const { return Settings().ColorDialog; }

void TRVAControlPanel::SetColorDialog(QColorDialog* v)
{
    if (Settings().ColorDialog != v)
        Settings().ColorDialog = v;
}

Qt::PenStyle TRVAControlPanel::TableGridStyle() const { return Settings().TableGridStyle; }

// The setting is stored in any case, but grid lines that are switched off stay off. With Qt::NoPen
// in force, setting Qt::DashLine changes only the setting; with Qt::DotLine in force, both become
// dashed.
void TRVAControlPanel::SetTableGridStyle(Qt::PenStyle v)
{
    Settings().TableGridStyle = v;
    if (GridLineStyle() != Qt::NoPen)
        GridLineStyle() = v;
}

// Unlike SetTableGridStyle, this copies the setting unconditionally, so it also replaces a
// Qt::NoPen in force.
void TRVAControlPanel::Loaded()
{
    GridLineStyle() = Settings().TableGridStyle;
}

QString TRVAControlPanel::RVFFilter() const { return Settings().RVFFilter; }
void TRVAControlPanel::SetRVFFilter(const QString& v) { Settings().RVFFilter = v; }
QString TRVAControlPanel::DefaultExt() const { return Settings().DefaultExt; }
void TRVAControlPanel::SetDefaultExt(const QString& v) { Settings().DefaultExt = v; }
QString TRVAControlPanel::RVFormatTitle() const { return Settings().RVFormatTitle; }
void TRVAControlPanel::SetRVFormatTitle(const QString& v) { Settings().RVFormatTitle = v; }
QString TRVAControlPanel::DefaultFileName() const { return Settings().DefaultFileName; }
void TRVAControlPanel::SetDefaultFileName(const QString& v) { Settings().DefaultFileName = v; }
TrvFileSaveFilter TRVAControlPanel::DefaultFileFormat() const { return Settings().DefaultFileFormat; }
void TRVAControlPanel::SetDefaultFileFormat(TrvFileSaveFilter v) { Settings().DefaultFileFormat = v; }
bool TRVAControlPanel::AutoDeleteUnusedStyles() const { return Settings().AutoDeleteUnusedStyles; }
void TRVAControlPanel::SetAutoDeleteUnusedStyles(bool v) { Settings().AutoDeleteUnusedStyles = v; }
TRVAddictSpell3* TRVAControlPanel::RVAddictSpell3() const { return Settings().RVAddictSpell3; }
void TRVAControlPanel::SetRVAddictSpell3(TRVAddictSpell3* v) { Write(Settings().RVAddictSpell3, v); }
TRVAddictThesaurus3* TRVAControlPanel::RVAddictThesaurus3() const { return Settings().RVAddictThesaurus3; }
void TRVAControlPanel::SetRVAddictThesaurus3(TRVAddictThesaurus3* v) { Write(Settings().RVAddictThesaurus3, v); }
TRvHtmlImporter* TRVAControlPanel::RVHTMLImporter() const { return Settings().RVHTMLImporter; }
void TRVAControlPanel::SetRVHTMLImporter(TRvHtmlImporter* v) { Write(Settings().RVHTMLImporter, v); }
bool TRVAControlPanel::ActionsEnabled() const { return Settings().ActionsEnabled; }
void TRVAControlPanel::SetActionsEnabled(bool v) { Write(Settings().ActionsEnabled, v); }
bool TRVAControlPanel::UseHelpFiles() const { return Settings().UseHelpFiles; }
void TRVAControlPanel::SetUseHelpFiles(bool v) { Settings().UseHelpFiles = v; }
bool TRVAControlPanel::AddColorNameToHints() const { return Settings().AddColorNameToHints; }
void TRVAControlPanel::SetAddColorNameToHints(bool v) { Write(Settings().AddColorNameToHints, v); }
int TRVAControlPanel::DefaultMargin() const { return Settings().DefaultMargin; }
void TRVAControlPanel::SetDefaultMargin(int v) { Settings().DefaultMargin = v; }
TColor TRVAControlPanel::DefaultColor() const { return Settings().DefaultColor; }
void TRVAControlPanel::SetDefaultColor(TColor v) { Settings().DefaultColor = v; }
TRVPrint* TRVAControlPanel::RVPrint() const { return Settings().RVPrint; }
void TRVAControlPanel::SetRVPrint(TRVPrint* v) { Write(Settings().RVPrint, v); }
bool TRVAControlPanel::ShowSoftPageBreaks() const { return Settings().ShowSoftPageBreaks; }
void TRVAControlPanel::SetShowSoftPageBreaks(bool v) { Settings().ShowSoftPageBreaks = v; }
QString TRVAControlPanel::Language() const { return Settings().Language; }

void TRVAControlPanel::SetLanguage(const QString& name)
{
    // Checked before anything is written, so a refused name leaves language and colour names as
    // they were.
    if (!RVAHasLanguage(name))
        throw std::runtime_error(("Invalid language: " + name).toStdString());
    Settings().Language = name;
    // The names are cached texts and must be fetched again once the language is stored.
    LoadColorNames();
    RVAScheduleUpdate();
}

bool TRVAControlPanel::RVFLocalizable() const { return Settings().RVFLocalizable; }
void TRVAControlPanel::SetRVFLocalizable(bool v) { Settings().RVFLocalizable = v; }
bool TRVAControlPanel::XMLLocalizable() const { return Settings().XMLLocalizable; }
void TRVAControlPanel::SetXMLLocalizable(bool v) { Settings().XMLLocalizable = v; }
TrvSearchScope TRVAControlPanel::SearchScope() const { return Settings().SearchScope; }
void TRVAControlPanel::SetSearchScope(TrvSearchScope v) { Settings().SearchScope = v; }

// ---- events ----

TRVAEvents::~TRVAEvents()
{
    // The cache is owned through a raw pointer; deleting null does nothing when no import is open.
    delete ImageCache;
}

void TRVAEvents::DoAddStyle(TrvAction* action, const QTextFormat& styleInfo)
{
    if (OnAddStyle)
        OnAddStyle(action, styleInfo);
}

int TRVAEvents::DoStyleNeeded(TrvAction* action, const QTextFormat& styleInfo)
{
    // Stays -1 when there is no handler or the handler leaves the number alone.
    int styleNo = -1;
    if (OnStyleNeeded)
        OnStyleNeeded(action, styleInfo, styleNo);
    return styleNo;
}

void TRVAEvents::DoMarginsChanged(TrvAction* action, TLongTextEdit* edit)
{
    if (OnMarginsChanged)
        OnMarginsChanged(action, edit);
}

bool TRVAEvents::DoCustomFileOperation(TrvAction* action, TLongTextEdit* edit, const QString& fileName,
                                       int operation, TrvFileSaveFilter& saveFormat, int& customFilterIndex)
{
    if (!OnCustomFileOperation)
        return false;
    // The handler works on copies, so one that fails or throws halfway cannot alter the caller's
    // values.
    TrvFileSaveFilter format = saveFormat;
    int index = customFilterIndex;
    bool success = false;
    try {
        OnCustomFileOperation(action, edit, fileName, operation, format, index, success);
    } catch (const std::exception&) {
        // false: the file action says that the file could not be read or written
        return false;
    }
    // Only opening (0) hands format and filter index back; for other operations the handler's
    // changes to them are dropped.
    if (success && operation == 0) {
        saveFormat = format;
        customFilterIndex = index;
    }
    return success;
}

// Creates the holder when needed, even after FinalizeRVActions; code that must not bring it back
// uses RVAEventsIfAny.
TRVAEvents& RVAEvents()
{
    std::unique_ptr<TRVAEvents>& events = EventsHolder();
    if (!events)
        events = std::make_unique<TRVAEvents>();
    return *events;
}

TRVAEvents* RVAEventsIfAny()
{
    return EventsHolder().get();
}

namespace {

// Made on first request: "Arial" 10 pt, centred, printed from page 1.
THFInfo& HFInfo(std::unique_ptr<THFInfo>& info, const QString& text)
{
    // The default text counts only at creation. Later changes by callers survive further requests
    // until FinalizeRVActions drops the object.
    if (!info) {
        info = std::make_unique<THFInfo>();
        info->Font = QFont(QStringLiteral("Arial"), 10);
        info->Text = text;
    }
    return *info;
}

} // namespace

THFInfo& GetHeaderInfo() { return HFInfo(HeaderHolder(), QStringLiteral(" &p von &P &d")); }
THFInfo& GetFooterInfo() { return HFInfo(FooterHolder(), QString()); }

// ---- plain edit boxes ----

namespace {

// Finds the line edit that does the work inside a control; null for a combo box that is not
// editable and for other widgets. The spin box is searched for its child because its lineEdit()
// accessor is protected.
QLineEdit* LineEditOf(QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line;
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

// A QTextEdit that is not the long-text editor, or a plain text edit.
template <class F>
bool OnTextEdit(QWidget* control, F&& f)
{
    // The callback is instantiated for both QPlainTextEdit and QTextEdit, so it may use only what
    // the two have in common. The result tells whether it was called.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        f(plain);
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(control); text && !qobject_cast<TLongTextEdit*>(control)) {
        f(text);
        return true;
    }
    return false;
}

bool ClipboardHasText()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

// The line edit is tried first, then the text edits. Queries (0 to 3) answer with a state,
// commands (4 to 7) act on the control, and a null control or unknown number gives false.
bool RVAEditControlHandler(QWidget* control, int command)
{
    if (!control)
        return false;
    QLineEdit* line = LineEditOf(control);
    // The empty callback turns OnTextEdit into a pure type test.
    if (command == 0)
        return line || OnTextEdit(control, [](auto*) {});
    switch (command) {
    case 1: {
        if (line)
            return line->hasSelectedText();
        bool has = false;
        OnTextEdit(control, [&](auto* e) { has = e->textCursor().hasSelection(); });
        return has;
    }
    // Depends on the clipboard alone, not on the control.
    case 2:
        return ClipboardHasText();
    case 3: {
        if (line)
            return line->isUndoAvailable();
        bool can = false;
        OnTextEdit(control, [&](auto* e) { can = e->document()->isUndoAvailable(); });
        return can;
    }
    case 4:
    case 5:
    case 6:
    case 7: {
        // Generic, so that one lambda serves QLineEdit as well as both text edits, which share
        // these four method names.
        auto run = [command](auto* e) {
            if (command == 4)
                e->copy();
            else if (command == 5)
                e->cut();
            else if (command == 6)
                e->paste();
            else
                e->undo();
        };
        if (line)
            run(line);
        else
            OnTextEdit(control, run);
        // Means that the command number was handled, not that text changed: it is also returned
        // for a control of another kind. Command 0 is the one that tells whether a control can be
        // served.
        return true;
    }
    default:
        return false;
    }
}

void InitRVActions()
{
    // Comes first: it discards everything earlier panels had set, including the component
    // references, so panels must set their values after this call.
    Settings() = TRVASettings();
    RVAFirstPageNumber() = 1;
    SetTableGridLineStyle(Qt::DotLine);
    RVAEvents();
    // Fills the names anew, after the language went back to its default.
    LoadColorNames();
    LoadQtGermanTexts();   // the platform's font and colour dialogs in German
    MakePictureCommands();
    RegisterDocumentCommands();
}

void FinalizeRVActions()
{
    // Destroys the picture command objects, so their accessors return null from here on.
    FreePictureCommands();
    HeaderHolder().reset();
    FooterHolder().reset();
    // Also frees an image cache still attached, through the destructor of TRVAEvents.
    EventsHolder().reset();
    // Only these five strings are emptied; the other settings keep their values until the next
    // InitRVActions.
    TRVASettings& s = Settings();
    s.DialogFontName.clear();
    s.RVFormatTitle.clear();
    s.DefaultExt.clear();
    s.DefaultFileName.clear();
    s.RVFFilter.clear();
}
