// Every editor opened by this test program starts an update check. None of them may reach
// the network: before any test runs, the check's request is replaced by one that never
// answers. Tests that want an answer pass their own request.
#include "ui/editor/UpdateChecker.h"

namespace
{
const bool requestReplaced = []
{
    UpdateChecker::setFetchForProcess ([] { return juce::String(); });
    return true;
}();
} // namespace
