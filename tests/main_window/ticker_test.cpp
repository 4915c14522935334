/*
 * Steps a banner through its ticks, feeding each step's nextAd into the next call until stop is
 * set, and compares the collected 80-character windows with substrings of the banner.
 */
#include "main_window/ticker.h"

#include <gtest/gtest.h>

namespace {

// Runs the ticker to its stop and returns every text it showed.
std::vector<std::string> runTicker(const std::string& banner)
{
    std::vector<std::string> shown;
    // Positions count from 1, so ad = 1 shows substr(0, 80).
    std::int16_t ad = 1;
    for (;;) {
        const TickerStep step = tickerStep(banner, ad);
        shown.push_back(step.shown);
        ad = step.nextAd;
        // The cap ends the loop even if stop is not reached.
        if (step.stop || shown.size() > 1000)
            return shown;
    }
}

TEST(Ticker, TheBannerIsBuiltAroundTheAddress)
{
    const std::string banner = welcomeBanner(kWebAddress);
    EXPECT_EQ(banner.size(), 94 + std::string(kWebAddress).size());
    EXPECT_EQ(banner, std::string(13, ' ') + "Welcome to Tessaro 10 by Quillan. Visit my website at " + kWebAddress +
                          ". Happy Using!" + std::string(13, ' '));
    const std::vector<std::string> shown = runTicker(banner);
    EXPECT_EQ(shown.front(), banner.substr(0, 80));
    // The last window starts at size - 82, which leaves two characters unshown: 128 characters
    // give 128 - 81 = 47 windows.
    EXPECT_EQ(shown.size(), banner.size() - 81);
}

TEST(Ticker, A128CharacterBannerGives47Ticks)
{
    std::string banner;
    for (int i = 0; i < 128; ++i)
        banner += static_cast<char>('!' + i % 90);
    const std::vector<std::string> shown = runTicker(banner);
    ASSERT_EQ(shown.size(), 47u);
    EXPECT_EQ(shown[0], banner.substr(0, 80));
    EXPECT_EQ(shown[1], banner.substr(1, 80));
    EXPECT_EQ(shown.back(), banner.substr(46, 80)); // characters 47 to 126
    for (const std::string& window : shown)
        EXPECT_EQ(window.size(), 80u);
}

} // namespace
