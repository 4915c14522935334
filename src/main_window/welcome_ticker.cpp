/*
 * Feeds the banner to the show callback from a timer, with Ad carrying the position from tick to
 * tick.
 */
#include "main_window/welcome_ticker.h"

#include "main_window/ticker.h"

#include <QTimer>

WelcomeTicker::WelcomeTicker(QObject* parent, std::function<void(const std::string&)> show)
    : QObject(parent), show_(std::move(show)), tmrInfo(new QTimer(parent)), AdText(welcomeBanner(kWebAddress))
{
    tmrInfo->setObjectName("tmrInfo");
    tmrInfo->setInterval(kTickerIntervalMs);
    connect(tmrInfo, &QTimer::timeout, this, &WelcomeTicker::tmrInfoTimer);
}

// The first window appears one interval after this call, not at once.
void WelcomeTicker::start() { tmrInfo->start(); }

void WelcomeTicker::tmrInfoTimer()
{
    const TickerStep step = tickerStep(AdText, Ad);
    show_(step.shown);
    Ad = step.nextAd;
    if (step.stop)
        tmrInfo->stop();
}
