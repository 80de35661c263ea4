// FileBlock reading and writing. Every count and length read from a file is
// checked against the bytes left before anything is allocated, so a damaged
// or hostile file gives a clear error, never a crash or a huge allocation.
#include "engine/core/FileBlock.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace VQ {

namespace {

// The ids are the low five bits of every stored tag, so their values are part of the file format;
// ids 11 to 31 name no type.
enum TypeId : int {
    BlobType = 0,
    ByteType = 1,
    IntType = 2,
    FloatType = 3,
    StringType = 4,
    ContainerType = 5,
    BoolType = 6,
    ShortType = 7,
    LongType = 8,
    UIntType = 9,
    DoubleType = 10,
    TypeCount = 11,
};

// Size class of each type: 0 carries its own length, k a fixed 2^(k-1) bytes.
constexpr std::uint8_t sizeClasses[] = {0, 1, 3, 3, 0, 0, 1, 2, 4, 3, 4};
// setType indexes sizeClasses by type id, so the table needs one entry per id.
static_assert(sizeof(sizeClasses) == TypeCount, "one size class per type id");

[[noreturn]] void fail(const std::string& message)
{
    // Every read error surfaces as a runtime_error with this prefix.
    throw std::runtime_error("FileBlock: " + message);
}

// Most children a container makes room for before they are read.
constexpr std::int32_t childrenReservedAtOnce = 1024;

// Smallest stored block: tag, name (2-byte length or 4-byte index), 1 payload byte.
std::uint64_t smallestBlock(const FileBlockInput& input)
{
    // A lower bound per child, used to refuse child counts that the remaining bytes cannot hold.
    return input.names.empty() ? 4 : 6;
}

void writeString(FileWriter& writer, const std::string& text, const std::map<std::string, int>& nameIndex)
{
    // An empty index means no name table: the text is written inline with a length prefix.
    // Otherwise only its table index goes out, as 4 bytes.
    if (nameIndex.empty()) {
        writeShortString(writer, text);
        return;
    }
    auto found = nameIndex.find(text);
    if (found == nameIndex.end())
        throw std::out_of_range("FileBlock: \"" + text.substr(0, 64) + "\" is missing from the name table.");
    writeUInt32(writer, static_cast<std::uint32_t>(found->second));
}

} // namespace

// ---------------------------------------------------------------- input

std::uint64_t FileBlockInput::bytesLeft() const
{
    std::uint64_t position = reader.getPosition();
    // A position past the recorded size gives 0 instead of wrapping the unsigned difference.
    return position < size ? size - position : 0;
}

void FileBlockInput::require(std::uint64_t count, const char* what) const
{
    // Callers run this before allocating, so a damaged count fails here with both sizes in the
    // message.
    if (count > bytesLeft())
        fail(std::string(what) + " of " + std::to_string(count) + " bytes runs past the end of the file ("
            + std::to_string(bytesLeft()) + " left).");
}

std::string FileBlockInput::readString(const char* what)
{
    if (names.empty())
        return readShortString(reader);
    // Read signed, so a huge stored value shows up as a negative index and is refused like any
    // index past the table.
    std::int32_t index = readInt32(reader);
    if (index < 0 || static_cast<std::uint64_t>(index) >= names.size())
        fail(std::string(what) + " index " + std::to_string(index) + " is outside the name table of "
            + std::to_string(names.size()) + " entries.");
    return names[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------- base

void FileBlock::collectNames(std::set<std::string>& names) const
{
    names.insert(name);
}

void FileBlock::setType(int typeId)
{
    // The tag packs the size class above the five id bits: IntType 2 with class 3 gives 2 | 96 =
    // 98, where class 3 means 4 bytes. typeId must be below TypeCount.
    tag = static_cast<std::uint8_t>(typeId | (sizeClasses[typeId] << 5));
}

std::shared_ptr<FileBlock> FileBlock::create(int typeId)
{
    switch (typeId) {
    case BlobType: return std::make_shared<BlobBlock>();
    case ByteType: return std::make_shared<ByteBlock>();
    case IntType: return std::make_shared<IntBlock>();
    case FloatType: return std::make_shared<FloatBlock>();
    case StringType: return std::make_shared<StringBlock>();
    case ContainerType: return std::make_shared<ContainerBlock>();
    case BoolType: return std::make_shared<BoolBlock>();
    case ShortType: return std::make_shared<ShortBlock>();
    case LongType: return std::make_shared<LongBlock>();
    case UIntType: return std::make_shared<UIntBlock>();
    case DoubleType: return std::make_shared<DoubleBlock>();
    // Reached only for an id at or above TypeCount; read never passes one.
    default: fatalError("FileBlock: Unimplemented type.");
    }
}

std::shared_ptr<FileBlock> FileBlock::read(FileReader& reader, const std::vector<std::string>& names)
{
    // The whole file size bounds every length met in the tree.
    FileBlockInput input{reader, names, reader.getSize()};
    return read(input);
}

std::shared_ptr<FileBlock> FileBlock::read(FileBlockInput& input)
{
    std::uint8_t storedTag = readUInt8(input.reader);
    int id = storedTag & 31;
    // Ids 11 to 31 are read as blobs; e.g. tag 76 is id 12 with size class 2, a 2-byte blob.
    auto block = create(id < TypeCount ? id : BlobType);
    // The stored tag replaces the one the constructor set, and write emits it unchanged.
    block->tag = storedTag;
    // The order matches write: tag, name, payload.
    block->name = input.readString("name");
    block->readPayload(input);
    return block;
}

void FileBlock::write(const FileBlock& block, FileWriter& writer, const std::map<std::string, int>& nameIndex)
{
    writeUInt8(writer, block.tag);
    writeString(writer, block.name, nameIndex);
    block.writePayload(writer, nameIndex);
}

// ---------------------------------------------------------------- blob

BlobBlock::BlobBlock() { setType(BlobType); }
BlobBlock::BlobBlock(std::string blockName, std::vector<std::uint8_t> value) : data(std::move(value))
{
    name = std::move(blockName);
    setType(BlobType);
}

void BlobBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const
{
    // Only size class 0 stores a length; a fixed class writes the bytes alone, so checkBlock
    // requires data to hold exactly the class's size.
    if (sizeClass() == 0)
        writeUInt32(writer, static_cast<std::uint32_t>(data.size()));
    if (!data.empty())
        writer.write(data.data(), data.size());
}

void BlobBlock::readPayload(FileBlockInput& input)
{
    std::uint64_t length;
    if (sizeClass() == 0) {
        std::int32_t stored = readInt32(input.reader);
        // The length is stored as 32 bits and read signed; a negative value is refused rather than
        // read as over 2 GB.
        if (stored < 0)
            fail("blob \"" + logExcerpt(name) + "\" has the negative length " + std::to_string(stored) + ".");
        length = static_cast<std::uint64_t>(stored);
    } else {
        // e.g. class 3 gives 4 bytes and class 4 gives 8.
        length = std::uint64_t{1} << (sizeClass() - 1);
    }
    // Checked before assign, so a stored length larger than the file never reaches the allocation.
    input.require(length, "blob");
    data.assign(static_cast<std::size_t>(length), 0);
    // Nothing is read for a zero length.
    if (length > 0)
        readBytes(input.reader, data.data(), length);
}

// ---------------------------------------------------------------- fixed-size values

ByteBlock::ByteBlock() { setType(ByteType); }
ByteBlock::ByteBlock(std::string blockName, std::uint8_t v) : value(v)
{
    name = std::move(blockName);
    setType(ByteType);
}
void ByteBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const { writeUInt8(writer, value); }
void ByteBlock::readPayload(FileBlockInput& input) { value = readUInt8(input.reader); }

IntBlock::IntBlock() { setType(IntType); }
IntBlock::IntBlock(std::string blockName, std::int32_t v) : value(v)
{
    name = std::move(blockName);
    setType(IntType);
}
void IntBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const
{
    // Written through an unsigned cast and read back signed, so the bit pattern survives, negative
    // values included; the short and long blocks do the same.
    writeUInt32(writer, static_cast<std::uint32_t>(value));
}
void IntBlock::readPayload(FileBlockInput& input) { value = readInt32(input.reader); }

FloatBlock::FloatBlock() { setType(FloatType); }
FloatBlock::FloatBlock(std::string blockName, float v) : value(v)
{
    name = std::move(blockName);
    setType(FloatType);
}
void FloatBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const { writeFloat(writer, value); }
void FloatBlock::readPayload(FileBlockInput& input) { value = readFloat(input.reader); }

BoolBlock::BoolBlock() { setType(BoolType); }
BoolBlock::BoolBlock(std::string blockName, bool v) : value(v)
{
    name = std::move(blockName);
    setType(BoolType);
}
void BoolBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const
{
    writeUInt8(writer, value ? 1 : 0);
}
// Any nonzero byte reads as true; write stores 1.
void BoolBlock::readPayload(FileBlockInput& input) { value = readUInt8(input.reader) != 0; }

ShortBlock::ShortBlock() { setType(ShortType); }
ShortBlock::ShortBlock(std::string blockName, std::int16_t v) : value(v)
{
    name = std::move(blockName);
    setType(ShortType);
}
void ShortBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const
{
    writeUInt16(writer, static_cast<std::uint16_t>(value));
}
void ShortBlock::readPayload(FileBlockInput& input) { value = readInt16(input.reader); }

LongBlock::LongBlock() { setType(LongType); }
LongBlock::LongBlock(std::string blockName, std::int64_t v) : value(v)
{
    name = std::move(blockName);
    setType(LongType);
}
void LongBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const
{
    writeUInt64(writer, static_cast<std::uint64_t>(value));
}
void LongBlock::readPayload(FileBlockInput& input) { value = readInt64(input.reader); }

UIntBlock::UIntBlock() { setType(UIntType); }
UIntBlock::UIntBlock(std::string blockName, std::uint32_t v) : value(v)
{
    name = std::move(blockName);
    setType(UIntType);
}
void UIntBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const { writeUInt32(writer, value); }
void UIntBlock::readPayload(FileBlockInput& input) { value = readUInt32(input.reader); }

DoubleBlock::DoubleBlock() { setType(DoubleType); }
DoubleBlock::DoubleBlock(std::string blockName, double v) : value(v)
{
    name = std::move(blockName);
    setType(DoubleType);
}
void DoubleBlock::writePayload(FileWriter& writer, const std::map<std::string, int>&) const
{
    writeDouble(writer, value);
}
void DoubleBlock::readPayload(FileBlockInput& input) { value = readDouble(input.reader); }

// ---------------------------------------------------------------- string

StringBlock::StringBlock() { setType(StringType); }
StringBlock::StringBlock(std::string blockName, std::string v) : value(std::move(v))
{
    name = std::move(blockName);
    setType(StringType);
}

void StringBlock::collectNames(std::set<std::string>& names) const
{
    // Values are stored through the name table too, so they join it alongside names.
    names.insert(name);
    names.insert(value);
}

void StringBlock::writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const
{
    writeString(writer, value, nameIndex);
}

void StringBlock::readPayload(FileBlockInput& input) { value = input.readString("string value"); }

// ---------------------------------------------------------------- container

ContainerBlock::ContainerBlock() { setType(ContainerType); }
ContainerBlock::ContainerBlock(std::string blockName, std::vector<std::shared_ptr<FileBlock>> v)
    : children(std::move(v))
{
    name = std::move(blockName);
    setType(ContainerType);
}

void ContainerBlock::collectNames(std::set<std::string>& names) const
{
    names.insert(name);
    for (const auto& child : children) {
        // Null children are skipped here; checkBlock refuses them before any write.
        if (child)
            child->collectNames(names);
    }
}

void ContainerBlock::writePayload(FileWriter& writer, const std::map<std::string, int>& nameIndex) const
{
    // checkBlock caps the count at INT32_MAX, so the reader's signed read sees it as positive.
    writeUInt32(writer, static_cast<std::uint32_t>(children.size()));
    // Dereferences each child; FileBlockFile::write refuses null children before it gets here.
    for (const auto& child : children)
        FileBlock::write(*child, writer, nameIndex);
}

void ContainerBlock::readPayload(FileBlockInput& input)
{
    // Clears first, so a block read twice holds only the new children.
    children.clear();
    // Each open container adds one to input.depth; a level past maxFileBlockDepth is refused
    // before its count is read.
    if (++input.depth > maxFileBlockDepth)
        fail("containers are nested deeper than " + std::to_string(maxFileBlockDepth) + " levels.");
    std::int32_t count = readInt32(input.reader);
    // A count with the top bit set reads as no children (the children that
    // follow it are then left unread, which the file's reader refuses).
    if (count > 0) {
        // e.g. 1000 children with a name table need at least 6000 bytes left; count is at most
        // INT32_MAX, so the product fits in 64 bits.
        input.require(static_cast<std::uint64_t>(count) * smallestBlock(input), "container child list");
        // Room is made as children arrive, not for the count up front: a
        // count that fits a large file could still ask for gigabytes of
        // pointers before the first child turns out to be damaged.
        children.reserve(static_cast<std::size_t>(std::min(count, childrenReservedAtOnce)));
        for (std::int32_t i = 0; i < count; ++i)
            children.push_back(FileBlock::read(input));
    }
    // Restored so that sibling containers are measured from the same level.
    --input.depth;
}

// ---------------------------------------------------------------- file

void FileBlockFile::read(FileReader& reader)
{
    std::uint64_t size = reader.getSize();
    // write puts 0 here; the value is read and ignored.
    readUInt32(reader); // reserved
    std::int32_t count = readInt32(reader);
    std::vector<std::string> table;
    FileBlockInput input{reader, table, size};
    // A zero or negative count gives no name table, so the strings in the tree are read inline.
    if (count > 0) {
        // Each entry takes at least its 2-byte length, so e.g. 500 entries need 1000 bytes before
        // anything is reserved.
        input.require(static_cast<std::uint64_t>(count) * 2, "name table");
        if (count > maxNameTableEntries)
            fail("a name table of " + std::to_string(count) + " entries is longer than the "
                + std::to_string(maxNameTableEntries) + " a file may hold.");
        // Bounded by both checks above.
        table.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            table.push_back(readShortString(reader));
    }
    // The table is filled before the root is read, since names in the tree may be indices into it.
    auto newRoot = FileBlock::read(input);
    // Bytes after the root hold something the tree does not: a count or a
    // length that was damaged ended the tree early.
    if (const std::uint64_t left = input.bytesLeft(); left > 0)
        fail("the root block ends at byte " + std::to_string(reader.getPosition()) + " of " + std::to_string(size)
            + "; " + std::to_string(left) + (left == 1 ? " byte after it was" : " bytes after it were")
            + " never read.");
    // names and root are replaced only after the whole read has succeeded; a throw leaves the
    // previous contents.
    names = std::move(table);
    root = std::move(newRoot);
}

namespace {

void checkString(const std::string& text, const char* what, const std::map<std::string, int>& nameIndex)
{
    if (nameIndex.empty()) {
        // Inline strings carry a 2-byte length, hence 65535 bytes at most.
        if (text.size() > 0xFFFF)
            throw std::length_error("FileBlock: " + std::string(what) + " of " + std::to_string(text.size())
                + " bytes is longer than 65535: \"" + text.substr(0, 32) + "...\".");
    } else if (nameIndex.find(text) == nameIndex.end()) {
        throw std::out_of_range("FileBlock: \"" + text.substr(0, 64) + "\" is missing from the name table.");
    }
}

void checkBlock(const FileBlock& block, const std::map<std::string, int>& nameIndex, int depth)
{
    checkString(block.name, "name", nameIndex);
    // Blocks of unknown ids are BlobBlocks, so they are checked as blobs, with their stored tag
    // deciding the size.
    if (auto* text = dynamic_cast<const StringBlock*>(&block)) {
        checkString(text->value, "string value", nameIndex);
    } else if (auto* blob = dynamic_cast<const BlobBlock*>(&block)) {
        int sizeClass = blob->sizeClass();
        // The reader takes a size class 0 length as signed 32 bits, so longer data could not be
        // read back.
        if (sizeClass == 0 && blob->data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::length_error("FileBlock: blob \"" + block.name + "\" is too long to store.");
        // A fixed class needs the exact size: class 2 needs 2 bytes, so 3 bytes is refused.
        if (sizeClass > 0 && blob->data.size() != (std::size_t{1} << (sizeClass - 1)))
            throw std::invalid_argument("FileBlock: blob \"" + block.name + "\" holds "
                + std::to_string(blob->data.size()) + " bytes; its tag needs "
                + std::to_string(std::size_t{1} << (sizeClass - 1)) + ".");
    } else if (auto* container = dynamic_cast<const ContainerBlock*>(&block)) {
        // The root is checked at depth 0, so a container at depth d counts as level d + 1.
        if (depth + 1 > maxFileBlockDepth)
            throw std::invalid_argument("FileBlock: containers are nested deeper than "
                + std::to_string(maxFileBlockDepth) + " levels.");
        if (container->children.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::length_error("FileBlock: container \"" + block.name + "\" has too many children.");
        for (const auto& child : container->children) {
            if (!child)
                throw std::invalid_argument("FileBlock: container \"" + block.name + "\" holds an empty child.");
            checkBlock(*child, nameIndex, depth + 1);
        }
    }
}

std::map<std::string, int> buildNameIndex(const std::vector<std::string>& names)
{
    std::map<std::string, int> index;
    // A duplicate entry maps to its last position: names a, b, a give a → 2.
    for (std::size_t i = 0; i < names.size(); ++i)
        index[names[i]] = static_cast<int>(i);
    return index;
}

void checkFile(const FileBlockFile& file, const std::map<std::string, int>& nameIndex)
{
    // write dereferences the root, so a file without one is refused here.
    if (!file.root)
        throw std::invalid_argument("FileBlock: the file has no root block.");
    if (file.names.size() > static_cast<std::size_t>(maxNameTableEntries))
        throw std::length_error("FileBlock: a name table of " + std::to_string(file.names.size())
            + " entries is longer than the " + std::to_string(maxNameTableEntries) + " a file may hold.");
    for (const auto& entry : file.names)
        checkString(entry, "name table entry", {});
    checkBlock(*file.root, nameIndex, 0);
}

} // namespace

void FileBlockFile::check() const
{
    // Runs the same validation as write, without writing anything.
    checkFile(*this, buildNameIndex(names));
}

void FileBlockFile::write(FileWriter& writer) const
{
    auto nameIndex = buildNameIndex(names);
    // Every check runs before the first byte is written, so a refused file writes nothing.
    checkFile(*this, nameIndex);
    // The reserved word that read skips.
    writeUInt32(writer, 0);
    writeUInt32(writer, static_cast<std::uint32_t>(names.size()));
    for (const auto& entry : names)
        writeShortString(writer, entry);
    // Names in the tree go out as indices into the table just written, or inline when that table
    // is empty.
    FileBlock::write(*root, writer, nameIndex);
}

} // namespace VQ
