// Runs before the LV2 description helper loads the plug-in: gives the processor
// a private home and configuration folder inside the build tree.
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
struct HelperHome
{
    HelperHome()
    {
        const std::string home = KLAVORIN_HELPER_HOME;
        const std::string config = home + "/.config";
        ::mkdir (home.c_str(), 0700);
        ::mkdir (config.c_str(), 0700);
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    }
};

const HelperHome helperHome;
} // namespace
