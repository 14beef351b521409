// Skins: colours per component or class, applied at every form set-up.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Skins: a text file beside the executable names colours (and a few other
// values) per component or per class; every form set-up applies it anew.

// The properties a skin can set, as the fixed table of classes names them.
enum class TSkinProperty { Color, ColorFocused, ColorFlat, ColorBorder, ColorDown, ColorHighLight,
    ColorShadow, FixedColor, FirstColor, DrawStyle, Visible, BevelInner, BevelOuter, BorderStyle,
    Round, Margin, Spacing };

// Sets one property of an object of a class in the table; answers false when
// the class has no such property. An exception ends the walk over the rest
// of the object's owner's components.
using TSkinSetter = std::function<bool(QObject* object, TSkinProperty property, int value)>;

// Registers the setter for a class name (its exact Qt class name, such as
// "TFlatButton"). Descendants use the setter of their nearest registered
// ancestor; whether a class is skinned at all is decided by the table.
void RegisterSkinAdapter(const QString& className, TSkinSetter setter);

// The skin applier, registered by name and found so by the form look, which
// makes an instance and calls its "SetProperties".
class TColorWrapper : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TColorWrapper() = default;
    // Applies the skin file to the form and its components; never throws.
    Q_INVOKABLE void SetProperties(QWidget* form);
};

// Registers TColorWrapper by name (the skins unit's start).
void InitSkins();

// The skin file: the executable's file name with ".SKM" appended, in the program folder.
QString SkinFileName();

// Appends "Kein Farbschema" and the names of the colour schemes in the folder
// (empty: the program folder).
void ListColorSchemes(QStringList& list, const QString& folder = QString());
// The index of the scheme "SHEMA.INI" names, 0 when it is not in the list.
int GetColorSchemeIndex(const QStringList& list, const QString& folder = QString());
