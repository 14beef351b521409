// CUPS functions, loaded on first use.
#pragma once
#include <QString>
#include <cups/cups.h>

#include "platform/lazylibrary.h"

// CUPS, loaded on the first print or printer question.
#define PARTLIST_LIBCUPS_FUNCTIONS(X) X(cupsAddOption) X(cupsCancelJob2) X(cupsConnectDest) \
    X(cupsCopyDestInfo) X(cupsCreateJob) X(cupsDoFileRequest) X(cupsFindDestSupported) X(cupsFreeDestInfo) \
    X(cupsFreeDests) X(cupsFreeOptions) X(cupsGetDefault) X(cupsGetNamedDest) X(cupsLastError) \
    X(cupsLastErrorString) X(cupsLocalizeDestValue) X(cupsUser) X(httpAssembleURIf) X(httpClose) \
    X(ippAddBoolean) X(ippAddInteger) X(ippAddString) X(ippDelete) X(ippGetCount) X(ippGetString) \
    X(ippNewRequest) X(ippPort)
struct TLibCups {
    PARTLIST_LIBCUPS_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

// Null, with `error` set when given, when CUPS is not installed.
const TLibCups* LibCups(QString* error = nullptr);
