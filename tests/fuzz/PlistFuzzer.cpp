// Property lists come from settings pages, web location files and the
// defaults store: any bytes must parse or fail cleanly, and what parses must
// survive a round trip through both formats.
#include "platform/foundation/Plist.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto value = platform::Plist::parse(bytes);
    if (value) {
        for (auto format : {platform::Plist::Format::Xml, platform::Plist::Format::Binary}) {
            const auto again = platform::Plist::parse(platform::Plist::serialize(*value, format));
            if (!again)
                __builtin_trap(); // what we wrote we must read back
        }
    }
    return 0;
}
