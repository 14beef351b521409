// Article aliases: named article lists in the data folder, and the search window's alias button.
#include "manager/partalias.h"

#include "foundation/apperrors.h"
#include "uikit/channels.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "platform/filelock.h"
#include "platform/seams.h"
#include "platform/textcodec.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMouseEvent>
#include <algorithm>

namespace {
// Keeps named lists of article ids in a text file and drives the button through which a user picks
// or edits such a list. The list class holds the file as a vector sorted by normalized name, and
// lookups and inserts both work by binary search on that order. A change that is saved at once
// rereads the file, applies the change, writes the result and reads it back. The button class does
// not touch that storage: it opens one of two windows by class name and hands the connection, the
// alias name and the chosen ids through channel fields.
QString StripQuotesAndEquals(QString text)
{
    // Quotes go too, so a name typed with quotes and one typed without them are the same alias.
    // The equals sign separates the fields of a stored line; one left inside a name or description
    // would shift the fields behind it when the line is read back.
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('='));
    return text;
}
} // namespace

TDIPartAlias::TDIPartAlias(const QString& dataFolder) : DataFolder(dataFolder)
{
    Load();
}

// Two names that come out alike here are one alias. For example "Screws " typed with its quotes
// becomes lower case, loses the quotes, and then loses the space that stood before the closing
// quote, which leaves screws.
QString TDIPartAlias::NormalizeName(const QString& name)
{
    // trimmed after the quotes are gone, so that a written name reads back as it is
    return StripQuotesAndEquals(name.toLower()).trimmed();
}

QString TDIPartAlias::GetFileName() const
{
    const QString folder = AddTrailingBackslash(DataFolder) + QStringLiteral("PartAlias/");
    ForceDirectoryPath(folder);
    return folder + QStringLiteral("PAL.TXT");
}

void TDIPartAlias::ParseText(const QString& text)
{
    aliases_.clear();
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = t.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('='));
        TAlias a;
        // Missing fields come back from value() as empty text, so a line such as nails=12,15 loads
        // with an empty description and the flag off.
        a.Name = NormalizeName(parts.value(0));
        a.Ids = parts.value(1);
        a.Description = StripQuotesAndEquals(parts.value(2));
        a.Flag = parts.value(3) == QStringLiteral("1");
        aliases_.push_back(a);
    }
    // Find needs this order. The sort is stable, so equal names keep the order they have in the
    // file.
    std::stable_sort(aliases_.begin(), aliases_.end(),
                     [](const TAlias& a, const TAlias& b) { return QString::compare(a.Name, b.Name) < 0; });
}

// A missing file is no error and leaves the list empty. A read error is handed to the
// application's handler, and the list is empty then too.
void TDIPartAlias::Load()
{
    aliases_.clear();
    try {
        const QString fileName = GetFileName();
        if (!QFileInfo::exists(fileName))
            return;
        QString text;
        if (!ReadSuiteTextFile(fileName, text))
            throw EFileError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(fileName), 5);
        ParseText(text);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

// Records without a name or without ids are left out, so a new alias added with article id 0 lives
// in memory until the next Load and no longer. A written line looks like nails=12,15=Iron nails=1.
QByteArray TDIPartAlias::FileText() const
{
    QString text;
    for (const TAlias& a : aliases_) {
        if (a.Name.isEmpty() || a.Ids.isEmpty())
            continue;
        text += a.Name + QLatin1Char('=') + a.Ids + QLatin1Char('=') + a.Description + QLatin1Char('=') +
                (a.Flag ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral("\r\n");
    }
    return EncodeSuiteText(text);
}

void TDIPartAlias::Save()
{
    try {
        WriteFileReplacing(GetFileName(), FileText());
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

// With the names a, c, e a search for d ends at lo = 2 and answers -3, and -(-3) - 1 gives back
// the insertion point 2. The extra 1 keeps a miss before the first name (-1) apart from a hit at
// position 0.
int TDIPartAlias::Find(const QString& normalized) const
{
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = QString::compare(aliases_[size_t(mid)].Name, normalized);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -lo - 1;
}

bool TDIPartAlias::FindAlias(const QString& name, TIntegerList& ids, int* position) const
{
    ids.clear();
    const int pos = Find(NormalizeName(name));
    if (position)
        *position = pos >= 0 ? pos : -1;
    if (pos < 0)
        return false;
    const QStringList parts = aliases_[size_t(pos)].Ids.split(QLatin1Char(','));
    for (const QString& p : parts)
        ids.Add(p.trimmed().toInt());
    return true;
}

// An existing alias keeps its flag and a description it already has; it gains the article id if it
// lacks it, so 12,15 plus 20 becomes 12,15,20 and plus 15 stays as it is. The pointer for a new
// alias leads into the vector and holds until the vector next changes.
const TDIPartAlias::TAlias* TDIPartAlias::Apply(const QString& name, const QString& description, bool flag,
                                                qint32 articleId)
{
    const QString n = NormalizeName(name);
    const int pos = Find(n);
    const QString id = QString::number(articleId);
    if (pos >= 0) {
        TAlias& a = aliases_[size_t(pos)];
        if (a.Description.isEmpty())
            a.Description = StripQuotesAndEquals(description);
        if (articleId != 0) {
            // Splitting an empty text would yield one empty id, and the joined list would then
            // begin with a comma.
            QStringList ids = a.Ids.isEmpty() ? QStringList() : a.Ids.split(QLatin1Char(','));
            if (!ids.contains(id)) {
                ids << id;
                a.Ids = ids.join(QLatin1Char(','));
            }
        }
        return nullptr;
    }
    TAlias a;
    a.Name = n;
    a.Ids = articleId != 0 ? id : QString();
    a.Description = StripQuotesAndEquals(description);
    a.Flag = flag;
    // Turns the miss from Find back into the insertion point, which keeps the vector sorted
    // without another sort.
    const auto it = aliases_.insert(aliases_.begin() + (-pos - 1), a);
    return &*it;
}

const TDIPartAlias::TAlias* TDIPartAlias::AddAlias(const QString& name, const QString& description, bool saveNow,
                                                   bool flag, qint32 articleId)
{
    const QString n = NormalizeName(name);
    if (n.isEmpty())
        return nullptr;
    if (!saveNow)
        return Apply(n, description, flag, articleId);
    // Another program may have changed the file since it was read: apply the change to what it holds now.
    FileLock lock;
    try {
        const QString lockName = ExtractFilePath(GetFileName()) + QStringLiteral("PAL.lck");
        for (int attempt = 0; attempt < 50 && !lock.tryLock(lockName, FileLock::Mode::Exclusive, true); ++attempt)
            SleepMs(100);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
        return nullptr;
    }
    Load();
    // Just the fact that it was new is kept. The Load below empties the vector, so the pointer
    // from Apply would dangle, and the record is looked up again afterwards.
    const bool isNew = Apply(n, description, flag, articleId) != nullptr;
    Save();
    Load();
    const int pos = Find(n);
    return isNew && pos >= 0 ? &aliases_[size_t(pos)] : nullptr;
}

QStringList TDIPartAlias::GetNames() const
{
    QStringList names;
    for (const TAlias& a : aliases_)
        names << a.Name;
    names.sort();
    // The file may hold a name twice; the user is offered it once.
    names.removeDuplicates();
    return names;
}

// ---- the alias button ----

TVisualPartAlias::TVisualPartAlias(QAbstractButton* button) : Button(button)
{
    if (!button)
        return;
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this] {
        // Taken and cleared in one go, so that a later click that comes without a mouse event does
        // not inherit an old Alt.
        const Qt::KeyboardModifiers mods = clickModifiers_;
        clickModifiers_ = Qt::NoModifier;
        ShowAliasController(mods);
    });
}

TVisualPartAlias::~TVisualPartAlias()
{
    if (Button)
        Button->removeEventFilter(this);
}

// The clicked signal carries no modifiers, so those of the last mouse event on the button are
// noted here for the handler. Keys on the button clear them. The answer false lets the button work
// as usual.
bool TVisualPartAlias::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Button && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress))
        clickModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    else if (watched == Button && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        clickModifiers_ = Qt::NoModifier;
    return false;
}

void TVisualPartAlias::SetVisible(bool value)
{
    if (Button)
        Button->setVisible(value);
}

// Ctrl+Alt passes with Shift held as well, while Ctrl+Shift does not. The modifiers are passed on
// because Alt is what selects the editor window.
bool TVisualPartAlias::HandleKey(int key, Qt::KeyboardModifiers shift)
{
    if (!Connection || !Button || !Button->isVisible() || !Button->isEnabled() || key != Qt::Key_F3)
        return false;
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrlOnly = mods == Qt::ControlModifier;
    const bool ctrlAlt = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    if (!ctrlOnly && !ctrlAlt)
        return false;
    ShowAliasController(mods);
    return true;
}

// Picker and editor can alternate. Result 6 from the picker sets Tag to 1 and calls again; the
// editor then opens, resets Tag and, since it came from the picker, leads back to it. An editor
// opened with Alt does not lead to the picker.
void TVisualPartAlias::ShowAliasController(Qt::KeyboardModifiers shift)
{
    try {
        if (OnBusy)
            OnBusy(true);
        bool again = false;
        if (Tag == 1 || shift.testFlag(Qt::AltModifier)) {
            const bool fromPicker = Tag == 1;
            RunChannelForm(
                QStringLiteral("TPartAliasController"),
                [this](TFTorvelChannel& f) {
                    f.ChannelData = Connection;
                    f.ChannelText = AliasName;
                },
                [this](TFTorvelChannel& f) { AliasName = f.ChannelText; });
            Tag = 0;
            again = fromPicker;
        } else {
            // The window fills this local through the pointer it is given, so it has to stay in
            // scope until OnSelect has run.
            TIntegerStack stack;
            const std::optional<int> result = RunChannelForm(
                QStringLiteral("TSimplePartAliasController"),
                [this, &stack](TFTorvelChannel& f) {
                    f.ChannelData = Connection;
                    f.ChannelText = AliasName;
                    f.ChannelData2 = &stack;
                },
                [this](TFTorvelChannel& f) { AliasName = f.ChannelText; });
            if (result == 1) {
                if (OnSelect)
                    OnSelect(stack);
            } else if (result == 6) {
                Tag = 1;
                again = true;
            }
        }
        if (OnBusy)
            OnBusy(false);
        if (again)
            ShowAliasController(Qt::NoModifier);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// The names are offered as choices in braces. The empty description and the false flag passed on
// to AddAlias change nothing in an existing alias.
void AddArticleToAlias(const QString& dataFolder, qint32 articleId)
{
    TDIPartAlias aliases(dataFolder);
    const QStringList names = aliases.GetNames();
    if (names.isEmpty()) {
        SBShowMessage(QStringLiteral("Es existiert noch <b>kein</b> Alias."));
        return;
    }
    QString choices;
    for (const QString& n : names)
        if (!n.contains(QLatin1Char('{')) && !n.contains(QLatin1Char('}')))   // a brace would split the choice
            choices += QLatin1Char('{') + n + QLatin1Char('}');
    QStringList fields{choices};
    if (!SBInputFields(fields, QStringLiteral("Artikel zu einem <br>vorhandenen <b>Alias</b> hinzufügen:")))
        return;
    const QString choice = fields.value(0).trimmed();
    if (!choice.isEmpty())
        aliases.AddAlias(choice, QString(), true, false, articleId);
}
