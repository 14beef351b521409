// Components the long-text command set reaches through its control panel: HTML import, spelling.
#pragma once
#include <QObject>
#include <QString>

#include "longtext/printing/rvprint.h"

// Components the command set refers to through the control panel (the print
// component is its own header). The spell checker and the thesaurus are completed by their own
// commands; here they are what the panel's references point at.

// Reads HTML into a long-text document (see InsertHTML).
class TRvHtmlImporter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString DefaultFontName = QStringLiteral("Tahoma");
    int DefaultFontSize = 10;
};

class TRVAddictSpell3 : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class TRVAddictThesaurus3 : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
