/*
 * Copies a sheet's cells row by row through one reused bitmap into the list, which stays untouched
 * when the arguments are rejected.
 */
#include "animation/SheetCells.h"

#include <cstring>

namespace tessaly {

void SplitImage(const Bitmap& image, FrameList& list, int w, int h) {
    if (image.empty() || w <= 0 || h <= 0 ||
        image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height))
        return;
    // A 100 × 70 picture with 32 × 32 cells gives 3 columns and 2 rows.
    const int columns = image.width / w;
    const int rows = image.height / h;
    if (columns == 0 || rows == 0)
        return;
    list.Reset(w, h, static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));

    Bitmap cell;
    cell.reset(w, h, image.bits);
    cell.palette = image.palette;
    const std::size_t cell_stride = cell.stride();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Counts on rows without padding: 32 pixels of 24 bits are 96 bytes, so column 2
            // starts at 192.
            const std::size_t left = static_cast<std::size_t>(column) * cell_stride;
            for (int y = 0; y < h; ++y)
                std::memcpy(cell.row(y), image.row(row * h + y) + left, cell_stride);
            list.Add(cell);
        }
    }
}

} // namespace tessaly
