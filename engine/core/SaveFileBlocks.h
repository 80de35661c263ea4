// The files the program saves ("preferences.fb", "player.fb") as FileBlock
// files: a cap on their size, one read of the whole file, and a check value
// in the header so that damage anywhere in a saved file is found, not read
// as other settings or other progress. Any thread; nothing is shared.
#pragma once

#include "engine/core/FileBlock.h"

#include <cstdint>
#include <vector>

namespace VQ {

// The largest saved file that is read. The biggest profile the shipped
// content can give (every story route played, every jerk kind counted, every
// story and route tile, dozens of items and one-time events) measured 7.5 KiB
// and the settings a few hundred bytes; 1 MiB leaves room for over a hundred
// times that (a test keeps the margin). Anything larger was not written by
// this program, and reading it would only cost time and memory.
inline constexpr std::uint64_t maxSaveFileSize = std::uint64_t{1} << 20;

// zlib's CRC-32 (the one of PNG too: reflected, polynomial 0xEDB88320).
std::uint32_t saveFileCheck(const std::uint8_t* bytes, std::size_t count);

// The bytes of a saved file: the tree as FileBlockFile::write stores it,
// with the CRC-32 of everything after the first four bytes stored big-endian
// in those four (FileBlock's reserved field, which readers ignore). Raises
// what FileBlockFile::write raises, before anything is returned.
std::vector<std::uint8_t> saveFileBytes(const FileBlockFile& file);

// Reads a saved file into `file`. A file larger than maxSaveFileSize is
// refused before any of it is read; otherwise the whole file is taken in one
// read and parsed from memory. A file whose first four bytes are not zero
// must match its check value (files from earlier versions, or put together
// by hand, hold zero there and are not checked). Every refusal is a
// std::runtime_error saying what is wrong, and leaves `file` unchanged.
void readSaveFile(FileReader& reader, FileBlockFile& file);

} // namespace VQ
