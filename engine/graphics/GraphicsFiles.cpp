// Whole-file reads of graphics assets through VQ::openFile.
#include "engine/graphics/GraphicsFiles.h"

#include "engine/core/Files.h"

#include <stdexcept>

namespace VQ {

GraphicsFileResult readGraphicsFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::shared_ptr<FileReader> reader = path.empty() ? nullptr : openFile(path);
    if (!reader || !reader->isOpen()) {
        return GraphicsFileResult::NotOpened;
    }
    try {
        const uint64_t size = reader->getSize();
        bytes.resize(static_cast<size_t>(size));
        uint64_t got = 0;
        while (got < size) {
            const int32_t n = reader->read(bytes.data() + got, size - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<uint64_t>(n);
        }
        if (got < size) {
            bytes.resize(static_cast<size_t>(got));
            return GraphicsFileResult::Short;
        }
    } catch (const std::exception&) {
        return GraphicsFileResult::Short;
    }
    return GraphicsFileResult::Read;
}

} // namespace VQ
