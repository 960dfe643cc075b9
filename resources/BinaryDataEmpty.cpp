// The empty resource table: no factory content is compiled in yet.
#include "resources/BinaryData.h"

#include <cstring>

namespace BinaryData
{
// C++ has no arrays of length zero; the single null entry lies beyond namedResourceListSize.
const char* namedResourceList[] = { nullptr };
const char* originalFilenames[] = { nullptr };

const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)
{
    unsigned int hash = 0;

    if (resourceNameUTF8 != nullptr)
        while (*resourceNameUTF8 != 0)
            hash = 31 * hash + (unsigned int) (signed char) *resourceNameUTF8++;

    static_cast<void> (hash); // the generated table selects its resource by this hash
    numBytes = 0;
    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    for (int i = 0; i < namedResourceListSize; ++i)
        if (resourceNameUTF8 != nullptr && std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
            return originalFilenames[i];

    return nullptr;
}
} // namespace BinaryData
