// The address and order an output hands to the document-management link.
#pragma once
#include <QString>

// The address of an output as the document-management link needs it.
struct TWQD2AdressParameter {
    int AddressId = 0;
    QString KNR;
    QString ADR_42_;
    QString ORT;
    QString ABT;
    QString NNAME;
};

struct TWQD2OrderParameter {
    QString OrderNumber;
    QString OrderText;
};

// The document-link parameters of one output: filled by the spooler, copied into the
// send dialog and emptied after it.
struct TWQD2Parameter {
    QString DataFolder;
    TWQD2AdressParameter Adress;
    TWQD2OrderParameter Order;
};

inline void ClearWQD2Parameter(TWQD2Parameter& parameter) { parameter = TWQD2Parameter(); }
