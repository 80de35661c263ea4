// FileBlock: a tree of named, typed blocks stored big-endian in .fb files.
// Reading trusts nothing in the file: every index, length and count is checked
// against the table and the bytes left, and nesting is capped. A tree belongs
// to one thread at a time.
#pragma once

#include "engine/core/Files.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VQ {

// Deepest container nesting a file may have (the root counts as level 1).
inline constexpr int maxFileBlockDepth = 256;

// Most entries a file's name table may have. An entry costs a std::string in
// memory for as little as 2 bytes stored, so the count bounds what a table
// can cost whatever the file's size; real tables hold a few dozen names.
inline constexpr std::int32_t maxNameTableEntries = 16384;

// Where a block tree is being read from: the reader, the file's name table,
// the file's size and the depth reached. Errors are std::runtime_error.
struct FileBlockInput {
    FileReader& reader;
    const std::vector<std::string>& names;
    std::uint64_t size;
    int depth = 0;

    std::uint64_t bytesLeft() const;
    // Raises a clear error unless `count` more bytes are in the file.
    void require(std::uint64_t count, const char* what) const;
    // A name or string value: a table index, or an inline short string.
    std::string readString(const char* what);
};

// The base of every block. `tag` holds the type id in bits 0-4 and the size
// class in bits 5-7, exactly as stored.
class FileBlock {
public:
    std::string name;
    std::uint8_t tag = 0;

    virtual ~FileBlock() = default;
    // Inserts the names (and string values) of this block and its subtree.
    virtual void collectNames(std::set<std::string>& names) const;
    virtual void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const = 0;
    virtual void readPayload(FileBlockInput& input) = 0;

    // A new default block of type id 0 to 10; a larger id is fatal.
    static std::shared_ptr<FileBlock> create(int typeId);
    // Sets `tag` from the type id and that type's size class.
    void setType(int typeId);
    int typeId() const { return tag & 31; }
    int sizeClass() const { return tag >> 5; }

    // Reads one block and its subtree. An unknown type id (11 to 31) becomes
    // a BlobBlock that keeps the whole tag byte.
    static std::shared_ptr<FileBlock> read(FileReader& reader, const std::vector<std::string>& names);
    static std::shared_ptr<FileBlock> read(FileBlockInput& input);
    // Writes the block and its subtree (names by index when the map is not
    // empty). Check the tree with FileBlockFile::check first: this writes as
    // it goes.
    static void write(const FileBlock& block, FileWriter& writer, const std::map<std::string, int>& nameIndex);
};

// Type 0, and every unknown type: opaque bytes. Size class 0 stores a 32-bit
// length first; size class k stores exactly 2^(k-1) bytes.
class BlobBlock : public FileBlock {
public:
    std::vector<std::uint8_t> data;
    BlobBlock();
    BlobBlock(std::string blockName, std::vector<std::uint8_t> value);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class ByteBlock : public FileBlock {
public:
    std::uint8_t value = 0;
    ByteBlock();
    ByteBlock(std::string blockName, std::uint8_t v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class IntBlock : public FileBlock {
public:
    std::int32_t value = 0;
    IntBlock();
    IntBlock(std::string blockName, std::int32_t v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class FloatBlock : public FileBlock {
public:
    float value = 0.0f;
    FloatBlock();
    FloatBlock(std::string blockName, float v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class StringBlock : public FileBlock {
public:
    std::string value;
    StringBlock();
    StringBlock(std::string blockName, std::string v);
    void collectNames(std::set<std::string>& names) const override;
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class ContainerBlock : public FileBlock {
public:
    std::vector<std::shared_ptr<FileBlock>> children; // in file order
    ContainerBlock();
    explicit ContainerBlock(std::string blockName, std::vector<std::shared_ptr<FileBlock>> v = {});
    void collectNames(std::set<std::string>& names) const override;
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class BoolBlock : public FileBlock {
public:
    bool value = false;
    BoolBlock();
    BoolBlock(std::string blockName, bool v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class ShortBlock : public FileBlock {
public:
    std::int16_t value = 0;
    ShortBlock();
    ShortBlock(std::string blockName, std::int16_t v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class LongBlock : public FileBlock {
public:
    std::int64_t value = 0;
    LongBlock();
    LongBlock(std::string blockName, std::int64_t v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class UIntBlock : public FileBlock {
public:
    std::uint32_t value = 0;
    UIntBlock();
    UIntBlock(std::string blockName, std::uint32_t v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

class DoubleBlock : public FileBlock {
public:
    double value = 0.0;
    DoubleBlock();
    DoubleBlock(std::string blockName, double v);
    void writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const override;
    void readPayload(FileBlockInput& input) override;
};

// A whole .fb file in memory: the name table (empty for every file this
// program writes, so names are stored inline) and the root block.
class FileBlockFile {
public:
    std::vector<std::string> names;
    std::shared_ptr<FileBlock> root;

    // Replaces `names` and `root` with the file's. On any error (the file
    // ends early, an index or length does not fit, nesting too deep, a name
    // table of more than maxNameTableEntries, bytes left after the root)
    // raises std::runtime_error and leaves both unchanged.
    void read(FileReader& reader);
    // Checks the whole tree, then writes it. A tree that cannot be stored (no
    // root, an empty child, a name or string over 65535 bytes, a name missing
    // from a non-empty table, a table longer than the reader takes, a
    // fixed-size blob of the wrong length, nesting too deep) raises an error
    // before anything is written: std::length_error or std::out_of_range or
    // std::invalid_argument.
    void write(FileWriter& writer) const;
    // The checks of write() alone.
    void check() const;
};

} // namespace VQ
