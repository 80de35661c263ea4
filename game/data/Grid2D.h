// A small two-dimensional array of cells, stored column by column: xsize
// columns, each an array of ysize cells. Out-of-range access is fatal.
#pragma once

#include "engine/core/Log.h"

#include <cstddef>
#include <vector>

namespace Game {

template <typename T>
class Grid2D {
public:
    Grid2D() = default;
    Grid2D(std::size_t xsize, std::size_t ysize)
        : xsize_(xsize), ysize_(ysize), columns_(xsize, std::vector<T>(ysize)) {}

    std::size_t xsize() const { return xsize_; }
    std::size_t ysize() const { return ysize_; }

    // The filling accessor (used while a layout is read).
    T& at(std::size_t x, std::size_t y) {
        if (x >= xsize_)
            VQ::fatalError("Grid2D::%d illegal X: %zu", 101, x);
        if (y >= ysize_)
            VQ::fatalError("Grid2D::%d illegal Y: %zu", 102, y);
        return columns_[x][y];
    }

    // The read-only accessor.
    const T& at(std::size_t x, std::size_t y) const {
        if (x >= xsize_)
            VQ::fatalError("Grid2D::%d illegal X: %zu", 109, x);
        if (y >= ysize_)
            VQ::fatalError("Grid2D::%d illegal Y: %zu", 110, y);
        return columns_[x][y];
    }

private:
    std::size_t xsize_ = 0;
    std::size_t ysize_ = 0;
    std::vector<std::vector<T>> columns_;
};

} // namespace Game
