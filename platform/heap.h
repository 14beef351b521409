#pragma once

// The process keeps memory it has freed (up to 64 MB) for its next large
// buffers instead of handing it back to the system at once: opening, reading
// and converting long texts again and again then reuses pages that are already
// mapped rather than paying a page fault for each fresh 4 KB. Call once at
// start, before the first large allocation.
void KeepFreedMemoryForReuse();
