#include "toolkit/font_caches.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Whether `folder` and every folder below it has a cache fontconfig takes as
// it is. A folder that does not exist needs none.
bool cached(const FcChar8* folder, FcConfig* config, int depth = 0)
{
    std::error_code error;
    if (!std::filesystem::is_directory(reinterpret_cast<const char*>(folder), error))
        return true;
    FcCache* cache = FcDirCacheLoad(folder, config, nullptr);
    if (!cache)
        return false;
    bool all = true;
    // Font folders nest a few levels; the bound only guards against a loop.
    for (int i = 0; all && depth < 32 && i < FcCacheNumSubdir(cache); ++i)
        all = cached(FcCacheSubdir(cache, i), config, depth + 1);
    FcDirCacheUnload(cache);
    return all;
}

// The configuration file's text without its font and cache folders: its
// rules for choosing and drawing fonts, and nothing to scan or write.
std::string rulesOnly(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    static const std::regex folders(R"(<(dir|cachedir)\b[^>]*/>|<(dir|cachedir)\b[^>]*>[^<]*</(dir|cachedir)\s*>)");
    return std::regex_replace(text.str(), folders, "");
}

} // namespace

void useFontsWithoutWritingCaches()
{
    FcConfig* system = FcInitLoadConfig(); // the configuration alone, no font read yet
    if (!system)
        return;
    std::vector<std::string> folders;
    bool allCached = true;
    if (FcStrList* list = FcConfigGetFontDirs(system)) {
        while (const FcChar8* folder = FcStrListNext(list)) {
            folders.emplace_back(reinterpret_cast<const char*>(folder));
            allCached = allCached && cached(folder, system);
        }
        FcStrListDone(list);
    }
    FcChar8* file = FcConfigGetFilename(system, nullptr); // with no configuration given, it would load one, fonts and all
    const std::string configFile = file ? reinterpret_cast<const char*>(file) : "";
    FcStrFree(file);
    if (allCached || configFile.empty()) {
        // Read once: the toolkit takes the current configuration as it finds it.
        if (allCached && FcConfigBuildFonts(system))
            FcConfigSetCurrent(system);
        FcConfigDestroy(system);
        return;
    }
    FcConfigDestroy(system);

    FcConfig* own = FcConfigCreate();
    if (!own)
        return;
    const std::string rules = rulesOnly(configFile);
    if (!FcConfigParseAndLoadFromMemory(own, reinterpret_cast<const FcChar8*>(rules.c_str()), FcFalse)) {
        FcConfigDestroy(own);
        return;
    }
    for (const std::string& folder : folders) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->is_regular_file(error))
                FcConfigAppFontAddFile(own, reinterpret_cast<const FcChar8*>(entry->path().c_str()));
    }
    FcConfigSetCurrent(own);
    FcConfigDestroy(own); // made current, the library holds a reference of its own
}
