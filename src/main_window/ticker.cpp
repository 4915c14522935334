/*
 * Cuts a fixed-width window out of the banner, one character further per tick; the caller keeps
 * the position and passes nextAd back in.
 */
#include "main_window/ticker.h"

#include <algorithm>

const char* const kWebAddress = "www.example.org/tessaro";

std::string welcomeBanner(std::string_view address)
{
    const std::string margin(13, ' ');
    return margin + "Welcome to Tessaro 10 by Quillan. Visit my website at " + std::string(address) +
           ". Happy Using!" + margin;
}

TickerStep tickerStep(std::string_view banner, std::int16_t ad)
{
    const auto length = static_cast<std::int16_t>(banner.size());
    const std::size_t from = ad > 0 ? static_cast<std::size_t>(ad - 1) : 0;
    TickerStep step;
    step.shown = std::string(banner.substr(std::min(from, banner.size()), kTickerWidth));
    step.nextAd = static_cast<std::int16_t>(ad + 1);
    // For a banner of 200 characters this holds when nextAd is 120, so the last window shown
    // starts at 119.
    step.stop = step.nextAd == length - kTickerWidth;
    return step;
}
