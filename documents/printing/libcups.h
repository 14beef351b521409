// CUPS functions, loaded on first use.
#pragma once
#include <QString>
#include <cups/cups.h>

#include "platform/lazylibrary.h"

// CUPS, loaded on the first print or printer question.
#define PARTLIST_LIBCUPS_FUNCTIONS(X) X(cupsAddOption) X(cupsConnectDest) X(cupsCopyDestInfo) \
    X(cupsFindDestSupported) X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsFreeOptions) X(cupsGetDefault) \
    X(cupsGetNamedDest) X(cupsLastErrorString) X(cupsLocalizeDestValue) X(cupsPrintFile) X(httpClose) \
    X(ippGetCount) X(ippGetString)
struct TLibCups {
    PARTLIST_LIBCUPS_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

// Null, with `error` set when given, when CUPS is not installed.
const TLibCups* LibCups(QString* error = nullptr);
