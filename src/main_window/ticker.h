// The welcome banner that scrolls through the status bar at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kTickerWidth = 80;
constexpr int kTickerIntervalMs = 100;

extern const char* const kWebAddress;

// 13 blanks, the welcome, the address, a farewell, 13 blanks.
std::string welcomeBanner(std::string_view address);

struct TickerStep {
    std::string shown;     // the text the status bar shows at this tick
    std::int16_t nextAd;   // where the next window starts (1-based)
    bool stop;             // the ticker stops for good after this tick
};

// One tick with the window starting at `ad` (1-based).
TickerStep tickerStep(std::string_view banner, std::int16_t ad);
