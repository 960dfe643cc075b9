/* The factory resources: the generated table of JUCE's binary-data build step
   (BinaryData::getNamedResource, namedResourceList, originalFilenames,
   getNamedResourceOriginalFilename), built from the files in this folder. */

#pragma once

#include <BinaryData.h>
