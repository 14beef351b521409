// Heap tuning for large buffers: keeping freed memory and using large pages.
#pragma once

#include <cstddef>

// The process keeps memory it has freed (up to 64 MB) for its next large
// buffers instead of handing it back to the system at once: opening, reading
// and converting long texts again and again then reuses pages that are already
// mapped rather than paying a page fault for each fresh 4 KB. Call once at
// start, before the first large allocation.
void KeepFreedMemoryForReuse();

// A fresh large buffer that is about to be written through (a decoded picture)
// is backed by 2 MB pages where the system offers them: one page fault for each
// 2 MB instead of each 4 KB. Only the whole 2 MB pieces inside the buffer are
// marked, so memory around it stays as it is; buffers below 4 MB are left alone.
void UseLargePages(void* data, std::size_t size);

// A fresh buffer that will be written through soon (a long result text) gets its pages
// now, in one call, rather than a page fault for each 4 KB as it is written: the pages
// wholly inside [data, data + size). Only advice: where the system cannot, the pages come
// as they are written.
void MapPagesAhead(void* data, std::size_t size);
