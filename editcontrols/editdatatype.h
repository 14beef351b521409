// Number kinds of the numeric edits and of numeric grid columns.
#pragma once

// Number kinds of the numeric edits and of numeric grid columns.
enum TEditDataType_ { deInteger, deFloat, deCurrency };
