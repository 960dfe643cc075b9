/* The factory resources, in the shape of JUCE's binary-data generator output.

   The build that carries the factory presets and the skin replaces this file and its table
   with the generated ones; until then the table is empty. */

#pragma once

namespace BinaryData
{
    // Number of elements in the namedResourceList and originalFileNames arrays.
    const int namedResourceListSize = 0;

    // Points to the start of a list of resource names.
    extern const char* namedResourceList[];

    // Points to the start of a list of resource filenames.
    extern const char* originalFilenames[];

    // If you provide the name of one of the binary resource variables above, this function will
    // return the corresponding data and its size (or a null pointer if the name isn't found).
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

    // If you provide the name of one of the binary resource variables above, this function will
    // return the corresponding original, non-mangled filename (or a null pointer if the name isn't found).
    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
}
