#pragma once

namespace tessaly {

// Asks the C library's allocator to keep freed memory of picture size for the next picture
// instead of handing it back to the system. Decoding pictures one after another allocates and
// frees blocks of a megabyte and more each round (the file's bytes, the plug-in's blocks, the
// bitmap); with the allocator's defaults a round can give them all back, and the next one then
// takes every page again through a page fault, which can cost more than the decoding itself.
// With this, blocks up to 32 MiB come from the heap and up to 64 MiB of free heap is kept.
// Does nothing where the allocator has no such settings. Called once at program start.
void KeepPictureMemory();

} // namespace tessaly
