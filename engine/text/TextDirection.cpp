// Text direction from HarfBuzz's Unicode script data.
#include "engine/text/TextDirection.h"

#include <hb.h>

namespace VQ {

uint8_t getTextDirection(const uint32_t* codepoints, int64_t count)
{
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    // The function returns at the first code point whose script is not neutral. A script without a
    // horizontal direction gives undetermined instead of looking further along the run.
    for (int64_t i = 0; i < count; ++i) {
        const hb_script_t script = hb_unicode_script(unicode, codepoints[i]);
        if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
            continue;
        switch (hb_script_get_horizontal_direction(script)) {
        case HB_DIRECTION_LTR:
            return TextLeftToRight;
        case HB_DIRECTION_RTL:
            return TextRightToLeft;
        default:
            return TextUndetermined;
        }
    }
    return TextUndetermined;
}

} // namespace VQ
