// Skin files: the class property table, adapters and applying a skin to a form.
#include "uikit/skins.h"

#include "platform/numfmt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWidget>

#include "foundation/classregistry.h"
#include "foundation/fastinifile.h"
#include "platform/colors.h"
#include "platform/programdir.h"
#include "platform/textcodec.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"
#include "uikit/oxmenu.h"

namespace {

// Applies a skin file to a form: SetProperties reads its "key=value" lines into SkinRules, then
// visits the form and its descendants depth first. For each object RowFor picks a row of the fixed
// class table, which says what may be set, and AdapterFor finds the registered setter that can set
// it. A value is looked up under the component's key first and then under the class-wide key. An
// object without a row or without a setter stays as it is, so adapters must be registered before
// the forms are set up. The colour scheme functions at the end work apart from this, on their own
// files.
enum class Kind { C, I };
// Exact compares the class name with the row's list; the other two use qobject_cast, so they take
// in descendants as well.
enum class Match { Exact, AnyForm, AnyPopupMenu };

struct PropRule {
    QString keyPart;
    TSkinProperty property;
    Kind kind;
    QString defaultKey;   // empty: component key only
};

// The class list counts only for Match::Exact; the other rows leave it empty.
struct ClassRow {
    QStringList classes;
    Match match;
    QList<PropRule> props;
};

using P = TSkinProperty;

QList<PropRule> ButtonRules(const QString& cls)
{
    // The two arrays run in parallel and the first six entries are colours, so a new entry has to
    // go into both and may shift the 6 and the 9 in the loop. For "TFlatButton" and i = 6 the key
    // part is "ROUND", the default key "TFlatButton_ROUND" and the kind integer.
    const char* parts[] = { "Color", "ColorDown", "ColorFocused", "ColorBorder", "ColorHighLight",
        "ColorShadow", "ROUND", "Margin", "Spacing" };
    const P props[] = { P::Color, P::ColorDown, P::ColorFocused, P::ColorBorder, P::ColorHighLight,
        P::ColorShadow, P::Round, P::Margin, P::Spacing };
    // Without a default key, no single line can show or hide all buttons of a class; each has to
    // be named.
    QList<PropRule> rules { { "Visible", P::Visible, Kind::I, QString() } };
    for (int i = 0; i < 9; ++i)
        rules << PropRule { QString::fromLatin1(parts[i]), props[i], i < 6 ? Kind::C : Kind::I,
                            cls + QLatin1Char('_') + QLatin1String(parts[i]) };
    return rules;
}

const QList<ClassRow>& Table()
{
    static const QList<ClassRow> table = [] {
        const QStringList editClasses { "TI_CustomChoiceEdit", "TI_CFloatEdit", "TI_FloatEdit",
            "TDCCustomComboBox", "TDCComboBox", "TDCCustomFloatEdit", "TDCFloatEdit", "TDCCustomDateEdit",
            "TDCDateEdit", "TDCChoiceEdit", "TDCCustomChoiceEdit", "TDCCustomListComboBox" };
        // RowFor takes the first row that matches, so order matters where an object could fit two.
        // Key part and property may differ: "Color" of TFlatSpinEditInteger sets ColorFlat.
        return QList<ClassRow> {
            { { "TsCheckBox" }, Match::Exact, { { "Color", P::Color, Kind::C, "TsCheckBox_Color" } } },
            { { "TFlatMemo" }, Match::Exact,
              { { "ColorFocused", P::ColorFocused, Kind::C, "TFlatMemo_ColorFocused" },
                { "ColorFlat", P::ColorFlat, Kind::C, "TFlatMemo_ColorFlat" },
                { "ColorBorder", P::ColorBorder, Kind::C, "TFlatMemo_ColorBorder" } } },
            { { "TListBox" }, Match::Exact, { { "Color", P::Color, Kind::C, "TListBox_Color" } } },
            { {}, Match::AnyForm, { { "Color", P::Color, Kind::C, "Form_Color" } } },
            { editClasses, Match::Exact,
              { { "DrawStyle", P::DrawStyle, Kind::I, "TDCCustomChoiceEdit_DrawStyle" },
                { "Visible", P::Visible, Kind::I, QString() },
                { "Color", P::Color, Kind::C, "TDCCustomChoiceEdit_Color" } } },
            { { "TPageControl" }, Match::Exact, { { "Visible", P::Visible, Kind::I, QString() } } },
            { { "TFlatSpinEditInteger" }, Match::Exact,
              { { "Color", P::ColorFlat, Kind::C, "TFlatSpinEditInteger_Color" } } },
            { { "TStringGrid" }, Match::Exact, { { "Color", P::Color, Kind::C, "TStringGrid_Color" } } },
            { { "TScrollBox" }, Match::Exact, { { "Color", P::Color, Kind::C, "TScrollBox_Color" } } },
            { { "TRichEditWithLinks" }, Match::Exact,
              { { "Color", P::Color, Kind::C, "TRichEditWithLinks_Color" } } },
            { { "TPanel" }, Match::Exact,
              { { "BevelInner", P::BevelInner, Kind::I, "TPanel_BevelInner" },
                { "BevelOuter", P::BevelOuter, Kind::I, "TPanel_BevelOuter" },
                { "Visible", P::Visible, Kind::I, QString() },
                { "Color", P::Color, Kind::C, "TPanel_Color" } } },
            { { "TFlatCheckBox" }, Match::Exact,
              { { "Visible", P::Visible, Kind::I, QString() },
                { "Color", P::Color, Kind::C, "TFlatCheckBox_Color" } } },
            { { "THTMLabel" }, Match::Exact, { { "Color", P::Color, Kind::C, "THTMLabel_Color" } } },
            { { "TI_DBGrid", "TAdvStringGrid" }, Match::Exact,
              { { "Color", P::Color, Kind::C, "TI_DBGrid_Color" },
                { "FixedColor", P::FixedColor, Kind::C, "TI_DBGrid_FixedColor" },
                { "BorderStyle", P::BorderStyle, Kind::I, "TI_DBGrid_BorderStyle" } } },
            { { "TFlatPanel" }, Match::Exact,
              { { "Visible", P::Visible, Kind::I, QString() },
                { "Color", P::Color, Kind::C, "TFlatPanel_Color" },
                { "ColorHighLight", P::ColorHighLight, Kind::C, "TFlatPanel_ColorHighLight" },
                { "ColorShadow", P::ColorShadow, Kind::C, "TFlatPanel_ColorShadow" } } },
            { { "TFlatButton" }, Match::Exact, ButtonRules("TFlatButton") },
            { { "TFlatSpeedButton" }, Match::Exact, ButtonRules("TFlatSpeedButton") },
            { {}, Match::AnyPopupMenu,
              { { "Color", P::Color, Kind::C, "MENUPOP_Color" },
                { "FirstColor", P::FirstColor, Kind::C, "MENUPOP_FirstColor" } } },
            { { "ToxMenu" }, Match::Exact,
              { { "Color", P::Color, Kind::C, "MENU_Color" },
                { "FirstColor", P::FirstColor, Kind::C, "MENU_FirstColor" } } },
            { { "TFlatGroupBox" }, Match::Exact,
              { { "Color", P::Color, Kind::C, "TFlatGroupBox_Color" },
                { "ColorBorder", P::ColorBorder, Kind::C, "TFlatGroupBox_ColorBorder" } } },
        };
    }();
    return table;
}

QHash<QString, TSkinSetter>& Adapters()
{
    // Created at the first call, so adapters can be registered whatever the order in which other
    // static objects are set up.
    static QHash<QString, TSkinSetter> adapters;
    return adapters;
}

const ClassRow* RowFor(const QObject* obj)
{
    const QString cls = QString::fromLatin1(obj->metaObject()->className());
    for (const ClassRow& row : Table()) {
        switch (row.match) {
        case Match::Exact:
            // A subclass with a class name of its own does not match here, even if its base class
            // is listed.
            if (row.classes.contains(cls, Qt::CaseSensitive))
                return &row;
            break;
        case Match::AnyForm:
            if (qobject_cast<const TForm*>(obj))
                return &row;
            break;
        case Match::AnyPopupMenu:
            if (qobject_cast<const ToxPopupMenu*>(obj))
                return &row;
            break;
        }
    }
    return nullptr;
}

// Climbs from the object's own class to its bases, so the nearest registered class wins; a form
// class without an entry of its own ends at "TForm". The pointer leads into the hash and holds
// only until the next registration.
const TSkinSetter* AdapterFor(const QObject* obj)
{
    for (const QMetaObject* mo = obj->metaObject(); mo; mo = mo->superClass()) {
        auto it = Adapters().constFind(QString::fromLatin1(mo->className()));
        if (it != Adapters().constEnd())
            return &it.value();
    }
    return nullptr;
}

// The rules of one skin file: keys in lower case, the first line of a key counts.
class SkinRules {
public:
    void Add(const QString& line)
    {
        // Only the first '=' splits the line, and nothing is trimmed: "Main|Color=clRed" gives the
        // key "main|color" and the value "clRed". A line without '=' is ignored.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return;
        const QString key = line.left(eq).toLower();
        if (!values_.contains(key))
            values_.insert(key, line.mid(eq + 1));
    }
    // The value is meaningful only when the answer is true, since a failed number may already have
    // changed it.
    bool Find(const QString& key, Kind kind, int& value) const
    {
        auto it = values_.constFind(key.toLower());
        if (it == values_.constEnd())
            return false;
        if (kind == Kind::C) {
            TColor c = 0;
            // A colour that cannot be read counts as not found, so the caller goes on to the
            // class-wide key.
            if (!TryStringToColor(it.value(), c))
                return false;
            value = c;
            return true;
        }
        // For integers -1 means not set, and such a line also leads on to the class-wide key.
        return TryStrToInt(it.value(), value) && value != -1;
    }
    bool IsEmpty() const { return values_.isEmpty(); }

private:
    QHash<QString, QString> values_;
};

void ApplyToObject(QObject* obj, const QObject* form, const QString& prefix, const SkinRules& rules)
{
    const ClassRow* row = RowFor(obj);
    if (!row)
        return;
    const TSkinSetter* setter = AdapterFor(obj);
    // With a form named "Main", its own key is "Main|Color" and that of a button "Ok" is
    // "Main.Ok|Color". Nested components use the form's name too, never that of their parent.
    const QString keyBase = obj == form ? form->objectName() : prefix + obj->objectName();
    for (const PropRule& rule : row->props) {
        int value = 0;
        bool found = rules.Find(keyBase + QLatin1Char('|') + rule.keyPart, rule.kind, value);
        if (!found && !rule.defaultKey.isEmpty())
            found = rules.Find(rule.defaultKey, rule.kind, value);
        // The setter's answer is not used: a property it refuses stays unset, and no other key is
        // tried for it.
        if (found && setter)
            (*setter)(obj, rule.property, value);
    }
}

bool IsComponent(const QObject* obj)
{
    // Qt gives its internal helper objects names such as "qt_scrollarea_viewport". The callers
    // leave out such an object together with everything below it.
    return !obj->objectName().startsWith(QLatin1String("qt_"));
}

// Depth first; an error while assigning ends the walk over the rest of the owner's list.
void WalkOwned(const QObject* owner, const QObject* form, const QString& prefix, const SkinRules& rules)
{
    // This is the owner's live child list, so a setter must not add or remove children of that
    // owner during the walk.
    for (QObject* child : owner->children()) {
        if (!IsComponent(child))
            continue;
        // An exception skips this child's descendants and its later siblings. The level above does
        // not see it and goes on with its next child.
        try {
            ApplyToObject(child, form, prefix, rules);
        } catch (const std::exception&) {
            return;   // a skin only colours: a rule that cannot be applied leaves the form's own look
        }
        WalkOwned(child, form, prefix, rules);
    }
}

void ListOwnedNames(const QObject* owner, QStringList& names)
{
    for (const QObject* child : owner->children()) {
        // Unnamed objects that are no widgets, such as layouts, are left out with their children.
        // An unnamed widget gives an empty line, and its children are still listed.
        if (!IsComponent(child) || (child->objectName().isEmpty() && !child->isWidgetType()))
            continue;
        names << child->objectName();
        ListOwnedNames(child, names);
    }
}

// Form names come from code, but keep the debug file inside its folder all the same.
QString SafeFileStem(QString name)
{
    // Path separators and control characters become underscores, so "a/b" gives "a_b".
    for (QChar& ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 32)
            ch = QLatin1Char('_');
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}

void WriteDebugList(const QObject* form, const QString& prefix)
{
    // The first line is the form's key prefix, such as "Main."; the names follow without it, depth
    // first and with no mark of their level.
    QStringList lines { prefix };
    ListOwnedNames(form, lines);
    const QString dir = ProgramFile(QStringLiteral("DEBUGSKIN"));
    if (!QDir().mkpath(dir))
        return;
    QFile f(dir + QLatin1Char('/') + SafeFileStem(form->objectName()) + QStringLiteral("-DEBUG.DAT"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(ToWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

QString FolderOrProgram(const QString& folder)
{
    QString f = folder.isEmpty() ? ProgramDir() : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

} // namespace

void RegisterSkinAdapter(const QString& className, TSkinSetter setter)
{
    // A second registration for the same class name replaces the first.
    Adapters().insert(className, std::move(setter));
}

QString SkinFileName()
{
    // The program's own extension stays in the name, so "app.exe" looks for "app.exe.SKM".
    return ProgramFile(QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".SKM"));
}

void TColorWrapper::SetProperties(QWidget* form)
{
    if (!form)
        return;
    try {
        QString text;
        // A missing file simply means no skin. The file is read again on each call, so an edited
        // skin shows at the next form set-up.
        if (!QFileInfo(SkinFileName()).isFile() || !ReadTextFile(SkinFileName(), text))
            return;
        // The pairs must go first; otherwise "\r\n" would turn into two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines = text.split(QLatin1Char('\n'));
        // A final line break leaves an empty last element, which is no line of the file.
        if (text.endsWith(QLatin1Char('\n')))
            lines.removeLast();
        if (lines.isEmpty())
            return;
        // The first line must be exactly this word. Having no '=', it is ignored as a rule.
        const bool debug = lines.first() == QLatin1String("DEBUGOUTPUT");
        SkinRules rules;
        for (const QString& line : lines)
            rules.Add(line);
        const QString prefix = form->objectName() + QLatin1Char('.');
        // An error on the form itself skips its components, but it is caught here so that the
        // debug list below is still written.
        try {
            ApplyToObject(form, form, prefix, rules);
            WalkOwned(form, form, prefix, rules);
        } catch (const std::exception&) {
            // a skin only colours; a rule that cannot be applied leaves the form's own look
        }
        if (debug)
            WriteDebugList(form, prefix);
    } catch (const std::exception&) {
        // a skin only colours; a skin file that cannot be read leaves the form's own look
    }
}

void InitSkins()
{
    RegisterClass<TColorWrapper>();
    RegisterSkinAdapter(QStringLiteral("TForm"), [](QObject* obj, TSkinProperty p, int value) {
        auto* form = qobject_cast<TForm*>(obj);
        // The table lists only Color for forms; any other property is refused.
        if (!form || p != TSkinProperty::Color)
            return false;
        form->SetColor(value);
        return true;
    });
}

void ListColorSchemes(QStringList& list, const QString& folder)
{
    // Stands before the schemes, so in a list that was empty on entry index 0 means no scheme.
    list << QStringLiteral("Kein Farbschema");
    try {
        QDir dir(FolderOrProgram(folder));
        // Unsorted, so the order is whatever the folder yields; an index belongs to the list it
        // was computed for.
        const QStringList files = dir.entryList({ QStringLiteral("COLORSHEMA*.DAT") },
                                                QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
        // Cuts 11 characters at the front and 4 at the end: "COLORSHEMA-Blue.DAT" has 19
        // characters, which leaves 4, "Blue". A name of 15 characters or fewer gives an empty
        // entry.
        for (const QString& name : files)
            list << (name.size() > 15 ? name.mid(11, name.size() - 15) : QString());
    } catch (const std::exception&) {
        // a skin folder that cannot be listed offers no colour schemes; the forms keep their own look
    }
}

int GetColorSchemeIndex(const QStringList& list, const QString& folder)
{
    try {
        TFastIniFile ini(FolderOrProgram(folder) + QStringLiteral("SHEMA.INI"));
        const QString name = ini.ReadString(QStringLiteral("ASHEMA"), QStringLiteral("VALUE"), QString());
        // No choice stored is no scheme, even when a scheme has an empty name.
        if (name.isEmpty())
            return 0;
        // Case is ignored, and with equal names the first one counts.
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return 0;
    } catch (const std::exception&) {
        return 0;   // a scheme that cannot be found is the first one
    }
}
