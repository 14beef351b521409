// CUPS functions, loaded on first use.
#include "documents/printing/libcups.h"

const TLibCups* LibCups(QString* error)
{
    return LoadLazyTable<TLibCups>({"libcups.so.2"},
        [](TLazyLibrary& library, TLibCups& table) { PARTLIST_LIBCUPS_FUNCTIONS(PARTLIST_LAZY_RESOLVE) }, error);
}
