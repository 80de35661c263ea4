// Feeds arbitrary bytes to the UTF-8 and UTF-16 decoders and the decoded text
// to line breaking and line splitting. Any crash, or a broken invariant, is a
// bug: decoded code points stay in the code space and decode again to
// themselves after encoding; there is one break value per code point, the
// last is mandatory and every value is 0, 1 or 3; the split lines join back
// into the text and each ends at a mandatory break.
#include "engine/core/Unicode.h"
#include "engine/text/TextLayout.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkBreaks(const std::vector<uint32_t>& text)
{
    const std::vector<uint8_t> breaks = VQ::findLineBreaks(text);
    check(breaks.size() == text.size());
    if (!text.empty())
        check(breaks.back() == VQ::BreakMandatory);
    for (uint8_t b : breaks)
        check(b == VQ::BreakMandatory || b == VQ::BreakAllowed || b == VQ::BreakNever);

    const std::vector<std::vector<uint32_t>> lines = VQ::splitLines(text);
    std::vector<uint32_t> joined;
    for (const std::vector<uint32_t>& line : lines) {
        check(!line.empty());
        joined.insert(joined.end(), line.begin(), line.end());
    }
    check(joined == text);
    size_t at = 0;
    for (const std::vector<uint32_t>& line : lines) {
        at += line.size();
        check(breaks[at - 1] == VQ::BreakMandatory);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<uint32_t> decoded = VQ::Unicode::utf8ToUtf32(bytes);
    check(decoded.size() <= bytes.size());
    for (uint32_t c : decoded)
        check(c <= 0x10FFFF);
    check(VQ::Unicode::utf8ToUtf32(VQ::Unicode::utf32ToUtf8(decoded)) == decoded);
    checkBreaks(decoded);

    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::vector<uint32_t> wide = VQ::Unicode::utf16ToUtf32(units);
    check(wide.size() <= units.size());
    for (uint32_t c : wide)
        check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
    checkBreaks(wide);
    return 0;
}
