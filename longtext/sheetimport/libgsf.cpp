// libgsf functions, loaded when the first Excel file is read.
#include "longtext/sheetimport/libgsf.h"

#include "longtext/sheetimport/sheetbook.h"

const TLibGsf& LibGsf()
{
    QString missing;
    const TLibGsf* gsf = LoadLazyTable<TLibGsf>({"libgsf-1.so.114"},
        [](TLazyLibrary& library, TLibGsf& table) { PARTLIST_LIBGSF_FUNCTIONS(PARTLIST_LAZY_RESOLVE) }, &missing);
    if (!gsf)
        throw ESheetImport(TSheetError::NoLibrary, missing);
    return *gsf;
}
