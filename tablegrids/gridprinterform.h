#pragma once
// Moved to documents/gridprinterform.h; this name goes once no file includes it.
#include "documents/gridprinterform.h"
