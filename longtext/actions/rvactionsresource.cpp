// The long-text action module: its commands made from the action table, their icons.
#include "longtext/actions/rvactionsresource.h"

#include <QHash>
#include <QPainter>

#include "foundation/apperrors.h"
#include "foundation/classregistry.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvactiontable.h"

namespace {

// A static inside the function is built on the first call, so the map exists whenever a
// registration comes, even during static initialisation.
QHash<QString, TRVActionFactory>& Factories()
{
    static QHash<QString, TRVActionFactory> map;
    return map;
}

// Weak pointers: an entry of a destroyed module reads as null, and loops over the list must test
// for it.
QList<QPointer<TrvActionsResource>>& Modules()
{
    static QList<QPointer<TrvActionsResource>> list;
    return list;
}

void RegisterBuiltIns()
{
    static bool done = false;
    // The flag is set before the work, so a registration that leads back here returns at once
    // instead of recursing.
    if (std::exchange(done, true))
        return;
    // A class registered before keeps its factory.
    for (const TRVActionRecord& r : RVActionTable())
        if (const QString cls = RVActionClassName(QLatin1String(r.Name)); r.Make && !Factories().contains(cls))
            Factories().insert(cls, r.Make);
    RegisterDocumentCommands();
}

// The desktop theme's icon names of a command.
QStringList ThemeIconNames(const TRVActionRecord& r)
{
    return QString::fromLatin1(r.Icons).split(QLatin1Char(' '));
}

enum class TIconState { Normal, Disabled, Hot };

QImage DrawIcon(const TRVActionRecord& r, TIconState state)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QLatin1String category(r.Category);
    QColor base = category == QLatin1String("RVE Table")       ? QColor(0, 120, 60)
                  : category == QLatin1String("RVE Paragraph") ? QColor(40, 70, 160)
                  : category == QLatin1String("RVE Text")      ? QColor(20, 20, 20)
                  : category == QLatin1String("RVE File")      ? QColor(150, 90, 0)
                                                               : QColor(60, 60, 90);
    if (state == TIconState::Disabled)
        base = QColor(160, 160, 160);
    else if (state == TIconState::Hot)
        base = base.lighter(160);
    if (r.Lines) {
        const bool justify = r.Lines.testFlag(Qt::AlignJustify);
        p.setPen(QPen(base, 1.5));
        // Four lines at heights 3, 6, 9 and 12, alternately 12 and 8 wide. A short one starts at 2
        // when left aligned, at 14 - 8 = 6 when right aligned and at 8 - 4 = 4 when centred;
        // justified ones all run to 14.
        for (int i = 0; i < 4; ++i) {
            const int w = i % 2 ? 8 : 12;
            int x = 2;
            if (r.Lines.testFlag(Qt::AlignRight))
                x = 14 - w;
            else if (r.Lines.testFlag(Qt::AlignHCenter))
                x = 8 - w / 2;
            p.drawLine(x, 3 + i * 3, justify ? 14 : x + w, 3 + i * 3);
        }
        return img;
    }
    QFont f(QStringLiteral("DejaVu Sans"));
    const QString sign = QString::fromUtf8(r.Sign);
    // A sign of several characters gets the smaller font to fit the 16 pixel square.
    f.setPixelSize(sign.size() > 1 ? 8 : 12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(base);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, sign);
    return img;
}

} // namespace

void RegisterRVActionClass(const QString& className, TRVActionFactory factory)
{
    // Built-in factories go in first so that the insert below replaces one of the same class; the
    // other way round the table would only fill gaps.
    RegisterBuiltIns();
    Factories().insert(className, std::move(factory));
    // Live modules make only the commands they still lack. A command already made by an earlier
    // factory stays as it is.
    for (const QPointer<TrvActionsResource>& m : std::as_const(Modules()))
        if (m)
            m->Fill();
}

void UnregisterRVActionClass(const QString& className)
{
    // Commands already made are kept. A later Fill that lacks this class falls back to the class
    // registry.
    Factories().remove(className);
}

const QStringList& RVActionNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const TRVActionRecord& r : RVActionTable())
            list << QString::fromLatin1(r.Name);
        return list;
    }();
    return names;
}

QString RVActionClassName(const QString& actionName)
{
    QString n = actionName;
    // Only one trailing 1 is cut: "rvActionBold1" gives "TrvActionBold", while "X11" gives "TX1".
    if (!n.isEmpty() && n.back() == QLatin1Char('1'))
        n.chop(1);
    return QStringLiteral("T") + n;
}

void ApplyRVActionKey(QAction* command)
{
    // Matches the exact class, so a subclass under its own name finds no record and keeps its
    // shortcut.
    const QString cls = QString::fromLatin1(command->metaObject()->className());
    for (const TRVActionRecord& r : RVActionTable()) {
        if (RVActionClassName(QString::fromLatin1(r.Name)) == cls) {
            // A record without a key clears the shortcut here, whereas Make leaves the one the
            // command came with.
            command->setShortcut(r.Key.toCombined() != 0 ? QKeySequence(r.Key) : QKeySequence());
            return;
        }
    }
}

TrvActionsResource::TrvActionsResource(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("rvActionsResource"));
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // One picture per record in table order. Make reads them by int(r.Id), so the ids must equal
    // the record positions, and the lists must be full before Fill runs.
    for (const TRVActionRecord& r : RVActionTable()) {
        ilNormal16.Add(DrawIcon(r, TIconState::Normal));
        ilDisabled16.Add(DrawIcon(r, TIconState::Disabled));
        ilHot16.Add(DrawIcon(r, TIconState::Hot));
    }
    RegisterBuiltIns();
    Modules().removeAll(nullptr);
    // From here on a class registered later also reaches this module through
    // RegisterRVActionClass.
    Modules().append(this);
    Fill();
}

TrvActionsResource::~TrvActionsResource()
{
    Modules().removeAll(this);
}

TrvCustomAction* TrvActionsResource::Action(const QString& name) const
{
    const TRVActionRecord* r = FindRVAction(name);
    return r ? Action(r->Id) : nullptr;
}

TrvCustomAction* TrvActionsResource::Action(TRVActionId id) const
{
    // The id is used as an index unchecked and must come from the table. The result is null while
    // no command could be made for it.
    return actions_[int(id)];
}

int TrvActionsResource::ImageIndex(const QString& name) const
{
    const TRVActionRecord* r = FindRVAction(name);
    return r ? int(r->Id) : -1;
}

void TrvActionsResource::Fill()
{
    // Can be repeated at will: filled slots are skipped, and a record whose command could not be
    // made before is tried again.
    for (const TRVActionRecord& r : RVActionTable())
        if (!actions_[int(r.Id)])
            Make(r);
}

void TrvActionsResource::Make(const TRVActionRecord& r)
{
    const QString name = QString::fromLatin1(r.Name);
    const QString cls = RVActionClassName(name);
    TrvCustomAction* a = nullptr;
    // A registered factory takes precedence; the class registry is asked only when there is none.
    // If neither gives a command the slot stays empty.
    if (const TRVActionFactory f = Factories().value(cls)) {
        RunGuarded([&] { a = f(ActionList1); });
    } else if (TClass c = FindClass(cls); c && InheritsClass(c, &TrvCustomAction::staticMetaObject)) {
        // A command class entered in the class registry with an invokable (QObject*) constructor.
        QObject* made = c->newInstance(Q_ARG(QObject*, ActionList1));
        // An object that is no TrvCustomAction after all is deleted here, since nothing else would
        // take it over.
        a = qobject_cast<TrvCustomAction*>(made);
        if (!a)
            delete made;
    }
    if (!a)
        return;
    // A factory may have chosen another parent; ActionsOf and the partner lookup go through the
    // children of the list, so the command must be one.
    a->setParent(ActionList1);
    a->setObjectName(name);
    a->setProperty("Category", QString::fromLatin1(r.Category));
    if (r.Key.toCombined() != 0)
        a->setShortcut(QKeySequence(r.Key));
    // Runs after name, category and key are set and can override them; the icon and the texts come
    // later.
    if (r.Settings)
        r.Settings(a);
    // The desktop theme's picture; a drawn one only where the theme has none.
    QIcon icon = ThemeIcon(ThemeIconNames(r));
    if (icon.isNull()) {
        const int index = int(r.Id);
        icon.addPixmap(QPixmap::fromImage(ilNormal16.Image(index)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(ilDisabled16.Image(index)), QIcon::Disabled);
        icon.addPixmap(QPixmap::fromImage(ilHot16.Image(index)), QIcon::Active);
    }
    a->setIcon(icon);
    // Now the object is complete, so an overridden UpdateTexts is reached, which the base
    // constructor could not do.
    a->UpdateTexts();
    // Stored before the signal so that a receiver calling Action() already finds the command.
    // Those made in the module's constructor are announced before outside code can connect;
    // ActionsOf lists them.
    actions_[int(r.Id)] = a;
    Q_EMIT ActionAdded(a);
}

QList<TrvCustomAction*> ActionsOf(QObject* actionList)
{
    QList<TrvCustomAction*> list;
    // Looks at direct children only, in the order they were added; a null list gives an empty
    // result.
    if (actionList)
        for (QObject* child : actionList->children())
            if (auto* a = qobject_cast<TrvCustomAction*>(child))
                list << a;
    return list;
}
