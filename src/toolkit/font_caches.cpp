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

// The configuration file's text with `folders` as its only font folders:
// its rules for choosing and drawing fonts and its cache folders, which are
// read for those folders and never written, as their caches are in order.
std::string withFolders(const std::string& path, const std::vector<std::string>& folders)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    static const std::regex fontFolders(R"(<dir\b[^>]*/>|<dir\b[^>]*>[^<]*</dir\s*>)");
    std::string kept = std::regex_replace(text.str(), fontFolders, "");
    std::string added;
    for (const std::string& folder : folders) {
        added += "<dir>";
        for (const char c : folder)
            added += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        added += "</dir>\n";
    }
    const std::size_t end = kept.rfind("</fontconfig>");
    if (end == std::string::npos)
        return {};
    return kept.insert(end, added);
}

} // namespace

void useFontsWithoutWritingCaches()
{
    FcConfig* system = FcInitLoadConfig(); // the configuration alone, no font read yet
    if (!system)
        return;
    std::vector<std::string> cachedFolders, otherFolders;
    if (FcStrList* list = FcConfigGetFontDirs(system)) {
        while (const FcChar8* folder = FcStrListNext(list))
            (cached(folder, system) ? cachedFolders : otherFolders).emplace_back(reinterpret_cast<const char*>(folder));
        FcStrListDone(list);
    }
    FcChar8* file = FcConfigGetFilename(system, nullptr); // with no configuration given, it would load one, fonts and all
    const std::string configFile = file ? reinterpret_cast<const char*>(file) : "";
    FcStrFree(file);
    if (otherFolders.empty() || configFile.empty()) {
        // Read once: the toolkit takes the current configuration as it finds it.
        if (otherFolders.empty() && FcConfigBuildFonts(system))
            FcConfigSetCurrent(system);
        FcConfigDestroy(system);
        return;
    }
    FcConfigDestroy(system);

    // The folders in order read from their caches; the others font by font.
    FcConfig* own = FcConfigCreate();
    if (!own)
        return;
    const std::string text = withFolders(configFile, cachedFolders);
    if (text.empty() || !FcConfigParseAndLoadFromMemory(own, reinterpret_cast<const FcChar8*>(text.c_str()), FcFalse)) {
        FcConfigDestroy(own);
        return;
    }
    for (const std::string& folder : otherFolders) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->is_regular_file(error))
                FcConfigAppFontAddFile(own, reinterpret_cast<const FcChar8*>(entry->path().c_str()));
    }
    FcConfigSetCurrent(own);
    FcConfigDestroy(own); // made current, the library holds a reference of its own
}
